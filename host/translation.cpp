// translation.cpp - the runtime's pair of character sets.
//
// Files are taken to hold ISO 8859-1 text and the runtime to work in code
// page 437.  RtTranslateIn carries bytes read from a file into the
// runtime's set, RtTranslateOut carries them back before writing.  Bytes
// 0x00 to 0x7F are the same in both sets.  Every character of code page
// 437 that has an ISO 8859-1 twin maps to it; the rest (box drawing, Greek
// letters, symbols) take the ISO 8859-1 positions left over, in order, so
// the mapping is a permutation of 0x80 to 0xFF and In after Out (and Out
// after In) is the identity for every byte.
#include <array>
#include <cstdint>
#include <cstring>

#include "frame/host_services.h"
#include "host/runtime_state.h"

namespace {

// Unicode of the code page 437 characters 0x80 to 0xFF.
constexpr std::uint16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

struct Tables {
  std::array<std::uint8_t, 256> in{};   // ISO 8859-1 byte -> code page 437 byte
  std::array<std::uint8_t, 256> out{};  // code page 437 byte -> ISO 8859-1 byte
};

Tables Build() {
  Tables t;
  for (int b = 0; b < 0x80; ++b) t.in[b] = t.out[b] = static_cast<std::uint8_t>(b);
  bool latinTaken[256] = {};
  bool oemMapped[256] = {};
  // Characters present in both sets.
  for (int i = 0; i < 128; ++i) {
    const std::uint16_t u = CP437_HIGH[i];
    if (u >= 0x80 && u <= 0xFF && !latinTaken[u]) {
      t.out[0x80 + i] = static_cast<std::uint8_t>(u);
      latinTaken[u] = oemMapped[0x80 + i] = true;
    }
  }
  // The others take the free positions in order.
  int next = 0x80;
  for (int b = 0x80; b < 0x100; ++b) {
    if (oemMapped[b]) continue;
    while (latinTaken[next]) ++next;
    t.out[b] = static_cast<std::uint8_t>(next);
    latinTaken[next] = true;
  }
  for (int b = 0x80; b < 0x100; ++b) t.in[t.out[b]] = static_cast<std::uint8_t>(b);
  return t;
}

const Tables &TheTables() {
  static const Tables t = Build();
  return t;
}

void Translate(const std::array<std::uint8_t, 256> &map, void *pDst, const void *pSrc,
               std::uint32_t ulCount) {
  auto *dst = static_cast<std::uint8_t *>(pDst);
  const auto *src = static_cast<const std::uint8_t *>(pSrc);
  for (std::uint32_t i = 0; i < ulCount; ++i) dst[i] = map[src[i]];
}

}  // namespace

// ulCount bytes from the runtime's set (code page 437) into the file's set
// (ISO 8859-1); in place when pDst == pSrc.
extern "C" VRG_SERVICE void VRG_CALL RtTranslateOut(void *pDst, const void *pSrc,
                                                    std::uint32_t ulCount) {
  brelom::detail::CheckNoFreshFill("RtTranslateOut", pSrc, ulCount);
  Translate(TheTables().out, pDst, pSrc, ulCount);
  brelom::detail::NoteTranslatedOut(pDst, ulCount);
  brelom::detail::RecordTransfer(brelom::TransferCall::TRANSLATE_OUT, 0, ulCount, ulCount);
}

// ulCount bytes from the file's set (ISO 8859-1) into the runtime's set
// (code page 437); in place when pDst == pSrc.
extern "C" VRG_SERVICE void VRG_CALL RtTranslateIn(void *pDst, const void *pSrc,
                                                   std::uint32_t ulCount) {
  Translate(TheTables().in, pDst, pSrc, ulCount);
  brelom::detail::RecordTransfer(brelom::TransferCall::TRANSLATE_IN, 0, ulCount, ulCount);
}
