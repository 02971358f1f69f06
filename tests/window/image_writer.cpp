#include "image_writer.h"

#include <filesystem>
#include <fstream>

void write_file(const std::string &path, const std::string &data)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

void put32(std::string &d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        d[at + i] = (char)(v >> (8 * i));
}

void write_largest_grass(const std::string &path)
{
    std::string d(14 + 40 + 256 * 4, '\0');
    d[0] = 'B';
    d[1] = 'M';
    put32(d, 10, (uint32_t)d.size());
    put32(d, 14, 40);
    put32(d, 18, 8000);
    put32(d, 22, 8000);
    d[26] = 1;  // planes
    d[28] = 8;  // bits per pixel
    d[30] = 1;  // run-length, 8 bits
    d += std::string("\0\1", 2);  // end of the picture
    write_file(path, d);
    std::filesystem::resize_file(path, 64000000ll * 4 + 4096);
}
