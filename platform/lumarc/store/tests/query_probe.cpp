// A program for the query process's start: it runs hand-written SQL on the database named on its
// command line as any caller of the store would, and prints the first cell of each row, or
// "failed: " and the failure's words. A test starts it with the store's library found elsewhere
// than beside the query process's program.
#include "lumarc/store/QueryRun.h"

#include "lumarc/text.h"

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    try {
        lumarc::store::QueryRunner runner(argv[1], true);
        std::unique_ptr<lumarc::store::QueryRun> run = runner.Start(argv[2], {});
        std::vector<lumarc::store::RowCell> row;
        while (run->Next(row))
            std::printf("%s\n", lumarc::text::ToUtf8(row.at(0).text).c_str());
    } catch (const lumarc::store::QueryFailure &failure) {
        std::printf("failed: %s\n", failure.what());
    }
    return 0;
}
