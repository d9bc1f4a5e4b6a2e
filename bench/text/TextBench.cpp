// Part counting and splitting over a mixed corpus, in characters per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "model/DeviceRecords.h"
#include "platform/WString.h"
#include "text/MsgCount.h"
#include "text/SplitDispatch.h"

namespace {

// The values double as loop bounds in Corpus and as benchmark arguments, so they must stay
// contiguous, with kGsm first and kMixed last.
enum Kind { kGsm, kExtension, kUcs2, kMixed };

// Deterministic texts of one kind: GSM letters, with every fifth an extension character,
// or with a CJK character in them.
WString MakeText(Kind kind, int length, unsigned seed) {
    static const unsigned short gsm[] = {'a', 'b', 'c', ' ', 'E', '1', '.', 0xE9, 0x394, '@'};
    // The moduli used below, 10 for gsm and 9 for ext, are the sizes of these arrays and must
    // change with them.
    static const unsigned short ext[] = {'{', '}', '[', ']', 0x20AC, '^', '~', '|', '\\'};
    WString text;
    for (int i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes 15 bits from the upper half, since the low bits of such a generator repeat after
        // short cycles.
        const unsigned r = (seed >> 16) & 0x7FFF;
        // One unit is appended per pass, so the text has exactly length units. Extension
        // characters fall at 4, 9, 14 and so on, CJK ones at 0, 3, 6. The mixed kind gets a single
        // one at length / 2: index 1000 of 2000, or the whole text when length is 1.
        if (kind == kExtension && i % 5 == 4)
            text += ext[r % 9];
        else if (kind == kUcs2 && i % 3 == 0)
            text += static_cast<unsigned short>(0x4E00 + r % 0x5000);
        else if (kind == kMixed && i == length / 2)
            text += 0x4E2D;
        else
            text += gsm[r % 10];
    }
    return text;
}

const std::vector<WString>& Corpus() {
    static const std::vector<WString> corpus = [] {
        std::vector<WString> texts;
        // Several lengths sit on the limits of GSM 7-bit messages: 160 fits one part and 161 does
        // not, 306 is two parts of 153 and 307 needs a third. 70 is the limit of a single UCS-2
        // part.
        const int lengths[] = {1, 20, 70, 140, 160, 161, 306, 307, 500, 1000, 1500, 2000};
        unsigned seed = 1;
        for (int kind = kGsm; kind <= kMixed; ++kind)
            for (int length : lengths) texts.push_back(MakeText(static_cast<Kind>(kind), length, seed++));
        return texts;
    }();
    return corpus;
}

// The lengths sum to 6,165, so the four kinds give 24,660 units per pass over the corpus.
int64_t CorpusChars() {
    int64_t n = 0;
    for (const WString& t : Corpus()) n += static_cast<int64_t>(t.size());
    return n;
}

void BM_GetMsgCount(benchmark::State& state) {
    // This first use builds the static corpus outside the timed loop when no earlier benchmark has
    // done so.
    const std::vector<WString>& corpus = Corpus();
    for (auto _ : state) {
        for (const WString& text : corpus) {
            int parts = 0;
            GetMsgCount(text.c_str(), &parts);
            benchmark::DoNotOptimize(parts);
        }
    }
    state.SetItemsProcessed(state.iterations() * CorpusChars());
    state.counters["chars/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * CorpusChars()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetMsgCount);

void BM_SplitContent(benchmark::State& state) {
    const std::vector<WString>& corpus = Corpus();
    std::vector<SMS_PARAM> parts;
    for (auto _ : state) {
        for (const WString& text : corpus) {
            SplitContent(text.c_str(), parts);
            benchmark::DoNotOptimize(parts.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * CorpusChars());
    // kIsRate divides the total by the elapsed time, which turns the count into characters per
    // second.
    state.counters["chars/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * CorpusChars()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SplitContent);

// One kind at a time, each at its longest length.
void BM_SplitContentByKind(benchmark::State& state) {
    const WString text = MakeText(static_cast<Kind>(state.range(0)), 2000, 7);
    std::vector<SMS_PARAM> parts;
    for (auto _ : state) {
        SplitContent(text.c_str(), parts);
        benchmark::DoNotOptimize(parts.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
// DenseRange includes both ends, so this registers four runs, kind 0 to 3.
BENCHMARK(BM_SplitContentByKind)->DenseRange(kGsm, kMixed)->ArgName("kind");

}  // namespace

int main(int argc, char** argv) {
    // A private, empty settings file and data directory unless the caller chose them.
    char dir[] = "/tmp/text_bench.XXXXXX";
    // The order of the tests matters: with settings already given, mkdtemp is not called and no
    // directory is created.
    if (getenv("SMS_PLUGIN_SETTINGS") == nullptr && mkdtemp(dir) != nullptr) {
        setenv("SMS_PLUGIN_DATA_DIR", dir, 1);
        setenv("SMS_PLUGIN_SETTINGS", (std::string(dir) + "/settings.ini").c_str(), 1);
        // The final 0 keeps a trace path the caller has already set, while the two calls above
        // overwrite.
        setenv("SMS_PLUGIN_TRACE", (std::string(dir) + "/trace.log").c_str(), 0);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
