// Times the JSON reader and comparison on wide objects of growing size, so a
// return of quadratic member handling shows as a ratio near 4 per doubling.
#include "molviToolLib/json.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace molvi;

namespace {

QByteArray wideObject(int count) {
    QByteArray text = "{";
    for (int i = 0; i < count; ++i)
        text +=
            (i ? ",\n  \"member" : "\n  \"member") + QByteArray::number(i) + "\": " + QByteArray::number(i);
    return text + "\n}";
}

template <typename Work> double medianSeconds(Work work) {
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

} // namespace

int main() {
    std::printf("%10s %10s %10s %8s %10s %8s\n", "members", "MB", "parse s", "ratio", "compare s", "ratio");
    double lastParse = 0;
    double lastCompare = 0;
    for (int count = 25000; count <= 800000; count *= 2) {
        const QByteArray text = wideObject(count);
        Json value;
        const double parse = medianSeconds([&] { value = json::parse(text); });
        // The same members in the opposite order: every look-up misses the front.
        Json reversed = Json::object();
        auto &members = reversed.get_ref<Json::object_t &>();
        for (auto it = value.rbegin(); it != value.rend(); ++it)
            members.emplace_back(it.key(), it.value());
        bool same = false;
        const double compare = medianSeconds(
            [&] { same = json::equal(value, reversed) && json::changedNames(value, reversed).isEmpty(); });
        if (!same)
            return 1;
        std::printf("%10d %10.1f %10.4f %8.2f %10.4f %8.2f\n", count, text.size() / 1e6, parse,
                    lastParse ? parse / lastParse : 0.0, compare, lastCompare ? compare / lastCompare : 0.0);
        lastParse = parse;
        lastCompare = compare;
    }
    return 0;
}
