// lingo-charset-tables: writes the character tables that ICU gives for code pages 1252 and 850
// as C++ source to the file named by its argument (see charset_tables.h); run by the build.
#include <exception>
#include <fstream>
#include <iostream>

#include "intl/charset_tables.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: lingo-charset-tables OUTPUT\n";
        return 2;
    }
    try {
        const std::string source =
            warden::lingo::charsetTablesSource(warden::lingo::buildCharsetTables());
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << source;
        out.close();
        if (!out) {
            std::cerr << "lingo-charset-tables: cannot write " << argv[1] << '\n';
            return 1;
        }
    } catch (const std::exception& failure) {
        std::cerr << "lingo-charset-tables: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
