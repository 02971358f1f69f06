// BMP header check and loading from memory through a PACKFILE vtable.
#include "imagefile/imagefile.h"

#include <allegro.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

static uint32_t rd16(const unsigned char *p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
static uint32_t rd32(const unsigned char *p) { return rd16(p) | (rd16(p + 2) << 16); }

enum {
    FILE_HEADER = 14,
    OS2_INFO = 12,
    WIN_INFO = 40,
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
};

// Walks a run-length stream the way the library's loader does (8-bit or
// 4-bit runs, end of line, end of picture, delta, absolute runs padded to a
// word) and accepts it only if every pixel it writes lies inside the image
// and the stream ends before the file does. The loader itself checks none of
// this: a run past the end of a line, a delta upward past the top or a stream
// cut short (the reader then gives 0xFF bytes) write outside the bitmap.
static bool rle_stream_ok(const unsigned char *p, size_t n, int64_t width, int64_t height,
                          bool four_bit)
{
    size_t at = 0;
    int64_t line = height - 1;
    for (;;) {
        int64_t pos = 0;
        for (;;) {
            if (n - at < 2)
                return false;
            unsigned count = p[at], val = p[at + 1];
            at += 2;
            if (count > 0) {
                pos += count;
                if (pos > width)
                    return false;
                continue;
            }
            if (val == 0)
                break;
            if (val == 1)
                return true;
            if (val == 2) {
                if (n - at < 2)
                    return false;
                pos += p[at];
                line -= p[at + 1];
                at += 2;
                if (pos > width || line < 0)
                    return false;
                continue;
            }
            size_t bytes = four_bit ? 2 * ((val + 3) / 4) : val + (val & 1);
            if (n - at < bytes)
                return false;
            at += bytes;
            pos += val;
            if (pos > width)
                return false;
        }
        if (--line < 0)
            return true;
    }
}

bool bmp_header_ok(const unsigned char *data, size_t size)
{
    if (!data || size < FILE_HEADER + 4)
        return false;
    if (data[0] != 'B' || data[1] != 'M')
        return false;
    uint64_t offbits = rd32(data + 10);
    uint32_t info = rd32(data + 14);
    if (info != OS2_INFO && info != WIN_INFO)
        return false;
    if (size < (size_t)FILE_HEADER + info)
        return false;

    const unsigned char *h = data + FILE_HEADER;
    int64_t width, height;
    uint32_t planes, bpp, compression = BI_RGB, colours_used = 0;
    if (info == OS2_INFO) {
        width = rd16(h + 4);
        height = rd16(h + 6);
        planes = rd16(h + 8);
        bpp = rd16(h + 10);
    } else {
        width = (int32_t)rd32(h + 4);
        height = (int32_t)rd32(h + 8);
        planes = rd16(h + 12);
        bpp = rd16(h + 14);
        compression = rd32(h + 16);
        colours_used = rd32(h + 32);
    }
    if (planes != 1)
        return false;
    if (width < 1 || width > BMP_MAX_SIDE || height < 1 || height > BMP_MAX_SIDE)
        return false;
    if (width * height > BMP_MAX_PIXELS)
        return false;

    switch (compression) {
    case BI_RGB:
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            return false;
        break;
    case BI_RLE8:
        if (bpp != 8)
            return false;
        break;
    case BI_RLE4:
        if (bpp != 4)
            return false;
        break;
    case BI_BITFIELDS:
        if (bpp != 16 && bpp != 32)
            return false;
        break;
    default:
        return false;
    }

    // Palette (or the three bit masks) right after the info header.
    uint64_t after_header = FILE_HEADER + (uint64_t)info;
    if (bpp <= 8) {
        uint64_t entries = colours_used ? colours_used : (1u << bpp);
        if (entries > (1u << bpp))
            return false;
        after_header += entries * (info == OS2_INFO ? 3 : 4);
    } else if (compression == BI_BITFIELDS) {
        after_header += 12;
    }
    if (after_header > size)
        return false;

    // The loader takes the depth from the red and blue masks alone: they must
    // name the depth the header declares, or it reads another amount of pixel
    // data than was checked here.
    if (compression == BI_BITFIELDS) {
        const unsigned char *m = data + FILE_HEADER + info;
        uint32_t red = rd32(m), blue = rd32(m + 8);
        bool as16 = bpp == 16 && blue == 0x1F && (red == 0x7C00 || red == 0xF800);
        bool as32 = bpp == 32 && blue == 0xFF && red == 0xFF0000;
        if (!as16 && !as32)
            return false;
    }

    // Pixel data inside the file for the declared size.
    if (offbits < after_header || offbits >= size)
        return false;
    if (compression == BI_RGB || compression == BI_BITFIELDS) {
        uint64_t stride = (((uint64_t)width * bpp + 31) / 32) * 4;
        // 16- and 24-bit rows are read pixel by pixel and their padding byte
        // by byte after them, so a last row that lacks only its padding loads
        // the same: the reader gives EOF for the missing bytes. Rows of fewer
        // bits are read in whole 32-bit words, padding included; a short one
        // would load wrong pixels.
        uint64_t last = stride;
        if (bpp == 16 || bpp == 24)
            last = (uint64_t)width * (bpp / 8);
        if (offbits + stride * (uint64_t)(height - 1) + last > size)
            return false;
        return true;
    }
    return rle_stream_ok(data + offbits, size - offbits, width, height, compression == BI_RLE4);
}

struct MemoryFile {
    const unsigned char *data;
    long size;
    long pos;
};

static int mf_fclose(void *) { return 0; }
static int mf_getc(void *u)
{
    MemoryFile *m = (MemoryFile *)u;
    return m->pos < m->size ? m->data[m->pos++] : EOF;
}
static int mf_ungetc(int c, void *u)
{
    MemoryFile *m = (MemoryFile *)u;
    if (m->pos == 0)
        return EOF;
    m->pos--;
    return c;
}
static long mf_fread(void *dst, long n, void *u)
{
    MemoryFile *m = (MemoryFile *)u;
    long left = m->size - m->pos;
    if (n > left)
        n = left;
    if (n <= 0)
        return 0;
    memcpy(dst, m->data + m->pos, (size_t)n);
    m->pos += n;
    return n;
}
static int mf_putc(int, void *) { return EOF; }
static long mf_fwrite(const void *, long, void *) { return 0; }
static int mf_fseek(void *u, int offset)
{
    MemoryFile *m = (MemoryFile *)u;
    if (offset < 0 || offset > m->size - m->pos)
        return -1;
    m->pos += offset;
    return 0;
}
static int mf_feof(void *u)
{
    MemoryFile *m = (MemoryFile *)u;
    return m->pos >= m->size;
}
static int mf_ferror(void *) { return 0; }

static const PACKFILE_VTABLE memory_vtable = {
    mf_fclose, mf_getc, mf_ungetc, mf_fread, mf_putc, mf_fwrite, mf_fseek, mf_feof, mf_ferror,
};

BITMAP *load_bmp_from_memory(const unsigned char *data, size_t size)
{
    if (!bmp_header_ok(data, size))
        return NULL;
    MemoryFile m = {data, (long)size, 0};
    PACKFILE *f = pack_fopen_vtable(&memory_vtable, &m);
    if (!f)
        return NULL;
    // The loader fills only the palette entries the file holds and, without a
    // palette of ours, converts through a stack palette whose other entries
    // are garbage (they index a 64-entry scaling table). A zeroed one of ours
    // makes those entries black; the entries the file holds load as before.
    PALETTE pal = {};
    BITMAP *b = load_bmp_pf(f, pal);
    pack_fclose(f);
    return b;
}

BITMAP *load_checked_bmp(const char *path)
{
    // Opened once, and never by name again: a name checked and then opened
    // anew can be swapped in between, and opening a FIFO for reading waits
    // for a writer. O_NONBLOCK makes that open return at once; fstat on the
    // descriptor then tells what was opened, and only a regular file is read.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return NULL;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size > BMP_MAX_FILE) {
        close(fd);
        return NULL;
    }
    // Exactly the size seen: a file that shrinks meanwhile comes up short and
    // is refused; one that grows is read no further than this.
    std::vector<unsigned char> bytes((size_t)st.st_size);
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fd);
    if (got != bytes.size())
        return NULL;
    return load_bmp_from_memory(bytes.data(), bytes.size());
}
