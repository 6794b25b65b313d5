#include "bench/BenchmarkSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <cstdlib>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::bench {
//---------------------------------------------------------------------------
bool parseCountOptions(int& argc, char** argv, std::initializer_list<CountOption> options)
// Positive decimal numbers; other arguments keep their order
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument(argv[i]);
        uint64_t* target = nullptr;
        for (auto& option : options)
            if (argument.starts_with(option.prefix)) {
                target = option.value;
                argument.remove_prefix(option.prefix.size());
                break;
            }
        if (!target) {
            argv[kept++] = argv[i];
            continue;
        }
        char* end = nullptr;
        std::string text(argument);
        unsigned long long value = std::strtoull(text.c_str(), &end, 10);
        if (text.empty() || *end || !value) return false;
        *target = value;
    }
    argc = kept;
    return true;
}
//---------------------------------------------------------------------------
double secondsSince(std::chrono::steady_clock::time_point start)
// The steady clock
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
//---------------------------------------------------------------------------
void reportFailure(benchmark::State& state, std::exception_ptr failure)
// Skips the benchmark with the text
{
    try {
        std::rethrow_exception(failure);
    } catch (const RuntimeException& error) {
        state.SkipWithError((error.sqlState() + " " + error.what()).c_str());
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    } catch (...) {
        state.SkipWithError("unknown failure");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
