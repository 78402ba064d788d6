// Scrambles a program into the shipped encoder file, or back.
//
//   scramble INPUT OUTPUT       scrambles (each byte b becomes (b × 19) mod 256)
//   scramble -d INPUT OUTPUT    unscrambles (b × 27, which undoes it)
//
// The rule is res/scrambling.h, which the program itself uses.
//
// The output is written under a temporary name and renamed into place when
// complete, so a build that is interrupted never leaves a partial file.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "res/scrambling.h"

int main(int argc, char** argv) {
    bool unscramble = false;
    int first = 1;
    if (argc == 4 && std::strcmp(argv[1], "-d") == 0) {
        unscramble = true;
        first = 2;
    } else if (argc != 3) {
        std::cerr << "usage: scramble [-d] INPUT OUTPUT\n";
        return 2;
    }
    const std::string input = argv[first];
    const std::string output = argv[first + 1];
    const std::string temp = output + ".part";

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << "scramble: cannot read " << input << "\n";
        return 1;
    }
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "scramble: cannot write " << temp << "\n";
        return 1;
    }
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]);
            buffer[static_cast<std::size_t>(i)] =
                static_cast<char>(unscramble ? res::UnscrambledByte(b) : res::ScrambleByte(b));
        }
        out.write(buffer.data(), n);
    }
    const bool readAll = in.eof() && !in.bad();
    out.close();
    if (!readAll || !out) {
        std::remove(temp.c_str());
        std::cerr << "scramble: failed to convert " << input << "\n";
        return 1;
    }
    // Replaces an earlier output (the C library's rename refuses to on Windows).
    std::error_code renamed;
    std::filesystem::rename(temp, output, renamed);
    if (renamed) {
        std::remove(temp.c_str());
        std::cerr << "scramble: cannot create " << output << "\n";
        return 1;
    }
    return 0;
}
