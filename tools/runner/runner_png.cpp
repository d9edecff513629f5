/*
 * Turns a 0xAARRGGBB pixel array into a complete, uncompressed PNG in memory. runner_png_encode
 * writes the signature and then the IHDR, IDAT and IEND chunks, each framed by put_chunk and
 * closed with runner_crc32. The IDAT payload is a zlib stream of stored deflate blocks that ends
 * in runner_adler32 of the raw rows. The CRC table is filled on the first CRC call and shared by
 * every later call.
 */
#include "tools/runner/runner_png.h"

static uint32_t crc_table[256];
static bool crc_table_ready = false;

static void crc_init() {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        // Each table entry is byte n shifted out bit by bit through the reflected polynomial, so
        // runner_crc32 can then consume a whole byte per lookup.
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
    crc_table_ready = true;
}

uint32_t runner_crc32(const uint8_t *data, size_t size, uint32_t crc) {
    if (!crc_table_ready) crc_init();
    // The all-ones XOR on entry and on exit cancel out between calls, which is why passing the
    // previous result continues a running CRC.
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++) c = crc_table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t runner_adler32(const uint8_t *data, size_t size, uint32_t adler) {
    // The running value holds sum b in its high 16 bits and sum a in its low 16; both are reduced
    // modulo 65521 after every byte, so neither can overflow.
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    for (size_t i = 0; i < size; i++) {
        a = (a + data[i]) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

static void put32(std::vector<uint8_t> *out, uint32_t v) {
    out->push_back(uint8_t(v >> 24));
    out->push_back(uint8_t(v >> 16));
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
}

// Length, type, data, then the CRC over type and data.
static void put_chunk(std::vector<uint8_t> *out, const char type[4], const uint8_t *data, size_t size) {
    put32(out, uint32_t(size));
    size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    if (size) out->insert(out->end(), data, data + size);
    // The CRC starts at the type field, not the length, and covers size + 4 bytes.
    put32(out, runner_crc32(out->data() + start, size + 4));
}

void runner_png_encode(const uint32_t *argb, int width, int height, std::vector<uint8_t> *out) {
    out->clear();
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out->insert(out->end(), signature, signature + 8);

    uint8_t ihdr[13];
    uint32_t w = uint32_t(width), h = uint32_t(height);
    ihdr[0] = uint8_t(w >> 24); ihdr[1] = uint8_t(w >> 16); ihdr[2] = uint8_t(w >> 8); ihdr[3] = uint8_t(w);
    ihdr[4] = uint8_t(h >> 24); ihdr[5] = uint8_t(h >> 16); ihdr[6] = uint8_t(h >> 8); ihdr[7] = uint8_t(h);
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 2;   // truecolour RGB
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filtering (every row uses filter 0)
    ihdr[12] = 0;  // no interlace
    put_chunk(out, "IHDR", ihdr, sizeof ihdr);

    // Filtered image data: each row is a filter byte 0 followed by RGB.
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (1 + size_t(width) * 3));
    for (int y = 0; y < height; y++) {
        raw.push_back(0);
        for (int x = 0; x < width; x++) {
            uint32_t p = argb[size_t(y) * size_t(width) + size_t(x)];
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
        }
    }

    // zlib stream: header, stored blocks of at most 65,535 bytes, Adler-32.
    std::vector<uint8_t> z;
    z.push_back(0x78);
    z.push_back(0x01);
    size_t pos = 0;
    do {
        size_t n = raw.size() - pos;
        if (n > 65535) n = 65535;
        // A picture of height 0 still gets one final block of length 0, because the do-while runs
        // once before it tests pos.
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        // The one's complement of the length follows the length itself; both are little-endian,
        // unlike the big-endian chunk fields.
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.data() + pos, raw.data() + pos + n);
        pos += n;
    } while (pos < raw.size());
    put32(&z, runner_adler32(raw.data(), raw.size()));
    put_chunk(out, "IDAT", z.data(), z.size());
    put_chunk(out, "IEND", nullptr, 0);
}
