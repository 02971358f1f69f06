// BMP header check and loading from memory through a PACKFILE vtable.
#include "imagefile/imagefile.h"

#include <allegro.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // The loader takes the form from the red and blue masks alone and then
    // reads 5-5-5, 5-6-5 or 8-8-8 pixels, whatever the green mask says; the
    // form must also have the depth the header declares, or it reads another
    // amount of pixel data than was checked here. Only those three mask sets,
    // green included, load as the file says.
    if (compression == BI_BITFIELDS) {
        const unsigned char *m = data + FILE_HEADER + info;
        uint32_t red = rd32(m), green = rd32(m + 4), blue = rd32(m + 8);
        bool as555 = bpp == 16 && red == 0x7C00 && green == 0x3E0 && blue == 0x1F;
        bool as565 = bpp == 16 && red == 0xF800 && green == 0x7E0 && blue == 0x1F;
        bool as888 = bpp == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF;
        if (!as555 && !as565 && !as888)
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

// The bytes the library's loader reads: the file as it is, or, for a bit-field
// file with a gap before its pixels, the headers and masks followed at once
// by the pixels. The loader reads bit-field pixels right after the masks,
// whatever the header's offset says; every other form it reads from the
// offset (it consumes the bytes between the header and the offset as the
// palette), so only bit fields need the gap taken out.
struct MemoryFile {
    const unsigned char *head;  // read first
    long head_size;
    const unsigned char *tail;  // then this
    long tail_size;
    long pos;                   // in head and tail together
};

static long mf_size(const MemoryFile *m) { return m->head_size + m->tail_size; }
static const unsigned char *mf_at(const MemoryFile *m, long pos)
{
    return pos < m->head_size ? m->head + pos : m->tail + (pos - m->head_size);
}

static int mf_fclose(void *) { return 0; }
static int mf_getc(void *u)
{
    MemoryFile *m = (MemoryFile *)u;
    return m->pos < mf_size(m) ? *mf_at(m, m->pos++) : EOF;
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
    long done = 0;
    while (done < n && m->pos < mf_size(m)) {
        // Up to the end of the part that pos lies in.
        long end = m->pos < m->head_size ? m->head_size : mf_size(m);
        long step = end - m->pos < n - done ? end - m->pos : n - done;
        memcpy((unsigned char *)dst + done, mf_at(m, m->pos), (size_t)step);
        m->pos += step;
        done += step;
    }
    return done;
}
static int mf_putc(int, void *) { return EOF; }
static long mf_fwrite(const void *, long, void *) { return 0; }
static int mf_fseek(void *u, int offset)
{
    MemoryFile *m = (MemoryFile *)u;
    if (offset < 0 || offset > mf_size(m) - m->pos)
        return -1;
    m->pos += offset;
    return 0;
}
static int mf_feof(void *u)
{
    MemoryFile *m = (MemoryFile *)u;
    return m->pos >= mf_size(m);
}
static int mf_ferror(void *) { return 0; }

static const PACKFILE_VTABLE memory_vtable = {
    mf_fclose, mf_getc, mf_ungetc, mf_fread, mf_putc, mf_fwrite, mf_fseek, mf_feof, mf_ferror,
};

// The loader keeps nothing of ours after it returns, and allocates only
// through the library's bitmaps, which give NULL when memory runs out.
static BITMAP *load_checked_bytes(const unsigned char *data, size_t size)
{
    MemoryFile m = {data, (long)size, NULL, 0, 0};
    if (rd32(data + 14) == WIN_INFO && rd32(data + 30) == BI_BITFIELDS) {
        long masks_end = FILE_HEADER + WIN_INFO + 12;
        long pixels = (long)rd32(data + 10);
        m.head_size = masks_end;
        m.tail = data + pixels;
        m.tail_size = (long)size - pixels;
    }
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

BITMAP *load_bmp_from_memory(const unsigned char *data, size_t size)
{
    if (!bmp_header_ok(data, size))
        return NULL;
    return load_checked_bytes(data, size);
}

static BITMAP *refuse(ImageReport *report, ImageFault fault, int error = 0)
{
    if (report) {
        report->fault = fault;
        report->error = error;
    }
    return NULL;
}

BITMAP *load_checked_bmp(const char *path, ImageReport *report)
{
    // Opened once, and never by name again: a name checked and then opened
    // anew can be swapped in between, and opening a FIFO for reading waits
    // for a writer. O_NONBLOCK makes that open return at once; fstat on the
    // descriptor then tells what was opened, and only a regular file is read.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return refuse(report, IMAGE_MISSING);
        return refuse(report, IMAGE_NOT_OPENED, errno);
    }
    struct stat st;
    ImageFault fault = IMAGE_LOADED;
    int error = 0;
    if (fstat(fd, &st) != 0) {
        fault = IMAGE_NOT_READ;
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        fault = IMAGE_NOT_REGULAR;
    } else if (st.st_size <= 0) {
        fault = IMAGE_EMPTY;
    } else if (st.st_size > BMP_MAX_FILE) {
        fault = IMAGE_TOO_LARGE;
    }
    // Exactly the size seen: a file that shrinks meanwhile comes up short and
    // is refused; one that grows is read no further than this. The buffer is
    // as large as the file, up to 256 MB: without the memory for it the image
    // is refused like any other.
    size_t want = fault == IMAGE_LOADED ? (size_t)st.st_size : 0;
    unsigned char *bytes = want ? (unsigned char *)malloc(want) : NULL;
    if (want && !bytes)
        fault = IMAGE_NO_MEMORY;
    size_t got = 0;
    while (bytes && got < want) {
        ssize_t n = read(fd, bytes + got, want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fd);
    if (bytes && got != want)
        fault = IMAGE_NOT_READ;
    BITMAP *b = NULL;
    if (fault == IMAGE_LOADED) {
        if (!bmp_header_ok(bytes, want))
            fault = IMAGE_MALFORMED;
        else if (!(b = load_checked_bytes(bytes, want)))
            fault = IMAGE_NO_BITMAP;
    }
    free(bytes);
    if (!b)
        return refuse(report, fault, error);
    if (report)
        *report = {IMAGE_LOADED, 0};
    return b;
}

const char *image_fault_text(ImageFault fault)
{
    switch (fault) {
    case IMAGE_LOADED:
        return "loaded";
    case IMAGE_MISSING:
        return "no such file";
    case IMAGE_NOT_OPENED:
        return "cannot be opened";
    case IMAGE_NOT_REGULAR:
        return "not a regular file";
    case IMAGE_EMPTY:
        return "an empty file";
    case IMAGE_TOO_LARGE:
        return "larger than the largest image the game takes";
    case IMAGE_NOT_READ:
        return "the file could not be read whole";
    case IMAGE_NO_MEMORY:
        return "not enough memory to read the file";
    case IMAGE_MALFORMED:
        return "not a BMP image that the game can load (malformed, or a form it does not take)";
    case IMAGE_NO_BITMAP:
        return "not enough memory for the image";
    }
    return "not loaded";
}
