// PNG encoding of a 0xAARRGGBB picture as 8-bit RGB with stored (uncompressed)
// deflate blocks, plus the two checksums the format needs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// CRC-32 of PNG chunks (IEEE, reflected, all-ones start and final XOR).
// Passing the previous result continues a running CRC.
uint32_t runner_crc32(const uint8_t *data, size_t size, uint32_t crc = 0);
// Adler-32 of the zlib stream (start value 1).
uint32_t runner_adler32(const uint8_t *data, size_t size, uint32_t adler = 1);

// Encodes width x height pixels, row-major, into out (cleared first).
void runner_png_encode(const uint32_t *argb, int width, int height, std::vector<uint8_t> *out);
