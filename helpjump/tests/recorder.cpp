// A stand-in browser for the tests: records the arguments it was started with, one per line, in
// a new file of the folder named by its first argument. The file appears whole (written aside,
// then renamed), so a test that sees it can read it at once.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    std::string folder = argv[1];
    std::string name = "record-" + std::to_string(getpid());
    std::string draft = folder + "/." + name;
    {
        std::ofstream out(draft, std::ios::binary);
        for (int i = 2; i < argc; ++i)
            out << argv[i] << '\n';
        if (!out)
            return 1;
    }
    return std::rename(draft.c_str(), (folder + "/" + name).c_str()) == 0 ? 0 : 1;
}
