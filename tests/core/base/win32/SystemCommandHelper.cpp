// A program that System.system runs in the tests: writes "ran" to the file
// named by its first argument and ends with the status of its second.

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) return 100;
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 101;
    std::fputs("ran", f);
    std::fclose(f);
    return std::atoi(argv[2]);
}
