# generate.cmake - run by the build (cli/CMakeLists.txt):
#   cmake -DVRG=path/to/vrg -DOUT=folder -P generate.cmake
# writes OUT/man/vrg.1, OUT/bash/vrg and OUT/zsh/_vrg with vrg --generate.
# Each file is written beside its place and renamed into it, so that a
# failed run leaves no half file that a later build would take as made.
foreach(entry "man;man/vrg.1" "bash;bash/vrg" "zsh;zsh/_vrg")
  list(GET entry 0 kind)
  list(GET entry 1 name)
  get_filename_component(folder ${OUT}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${VRG} --generate ${kind} OUTPUT_FILE ${OUT}/${name}.new
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE ${OUT}/${name}.new)
    message(FATAL_ERROR "${VRG} --generate ${kind} failed (${status})")
  endif()
  file(RENAME ${OUT}/${name}.new ${OUT}/${name})
endforeach()
