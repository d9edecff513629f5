# Writes the identity of the one accepted dump as a C++ header (script mode):
#   cmake -DIMAGE=<iNES file> -DBODY=<its PRG and CHR alone> -DOUTPUT=<header> -P identity.cmake
# The CRC-32 covers the bytes after the 16-byte header. The gzip format
# stores the CRC-32 of its data (the same reflected 0xEDB88320 polynomial)
# little-endian in the 8-byte trailer, so the body is packed once and the
# value read back from there. The identification value is the eight PRG
# bytes at file offset $3DC16, read as one little-endian 64-bit number.
foreach(v IMAGE BODY OUTPUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "identity.cmake: ${v} is not set")
  endif()
endforeach()

file(SIZE ${IMAGE} image_size)
if(NOT image_size EQUAL 393232)
  message(FATAL_ERROR "identity.cmake: ${IMAGE} is ${image_size} bytes, not 393232")
endif()
file(SIZE ${BODY} body_size)
if(NOT body_size EQUAL 393216)
  message(FATAL_ERROR "identity.cmake: ${BODY} is ${body_size} bytes, not 393216")
endif()

# The little-endian number in a run of hex byte pairs, as hex digits.
function(le_hex out bytes)
  string(LENGTH "${bytes}" n)
  set(value "")
  math(EXPR last "${n} / 2 - 1")
  foreach(i RANGE 0 ${last})
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${bytes}" ${at} 2 pair)
    set(value "${pair}${value}")
  endforeach()
  string(TOUPPER "${value}" value)
  set(${out} ${value} PARENT_SCOPE)
endfunction()

get_filename_component(out_dir ${OUTPUT} DIRECTORY)
# Only some generators make the folders of a command's outputs.
file(MAKE_DIRECTORY ${out_dir})
set(packed ${out_dir}/identity_body.gz)
file(ARCHIVE_CREATE OUTPUT ${packed} PATHS ${BODY} FORMAT raw COMPRESSION GZip)
file(SIZE ${packed} packed_size)
math(EXPR trailer "${packed_size} - 8")
file(READ ${packed} crc_bytes OFFSET ${trailer} LIMIT 4 HEX)
file(REMOVE ${packed})
le_hex(crc ${crc_bytes})

file(READ ${IMAGE} id_bytes OFFSET 252950 LIMIT 8 HEX)
le_hex(id ${id_bytes})

file(WRITE ${OUTPUT}.new
"// The one dump the program accepts, derived from its image by the build.
#pragma once
#include <cstdint>

// CRC-32 of the PRG and CHR bytes (everything after the 16-byte header).
constexpr uint32_t oxlo_rom_crc32 = 0x${crc}u;
// The eight PRG bytes at file offset $3DC16, little-endian.
constexpr uint64_t oxlo_rom_id = 0x${id}ull;
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
