# FindGTest.cmake - answers find_package(GTest) in the cross build.
#
# The cross build compiles GoogleTest from source (windows/cross_build.cmake),
# which defines GTest::gtest and GTest::gtest_main; a GoogleTest installed
# for the build machine could not be linked into Windows programs.
if(TARGET GTest::gtest AND TARGET GTest::gtest_main)
  set(GTest_FOUND TRUE)
  set(GTEST_FOUND TRUE)
  set(GTEST_LIBRARIES GTest::gtest)
  set(GTEST_MAIN_LIBRARIES GTest::gtest_main)
  set(GTEST_BOTH_LIBRARIES GTest::gtest GTest::gtest_main)
else()
  set(GTest_FOUND FALSE)
  if(GTest_FIND_REQUIRED)
    message(FATAL_ERROR "GoogleTest was not built for this target (see windows/cross_build.cmake)")
  endif()
endif()
