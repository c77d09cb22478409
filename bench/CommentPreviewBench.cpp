// Comment previews of the largest bodies GitHub accepts (65,536 characters), written by anyone who
// can comment, shaped to make a Markdown reader backtrack: unclosed links, deep brackets, emphasis
// runs. A notification reads a preview a few times, on the main thread.
// Target on one core: well under 50 ms per preview for every shape.
#include "notifications/ActivityNotification.h"

#include <benchmark/benchmark.h>

using namespace zorvane;

namespace {

constexpr int bodyLength = 65'536;

QString filled(const QString &piece) {
  return piece.repeated(bodyLength / piece.size());
}

const std::vector<std::pair<const char *, QString>> &bodies() {
  static const std::vector<std::pair<const char *, QString>> shapes = {
      {"unclosed link destinations", filled(QStringLiteral("[x]("))},
      {"empty unclosed links", filled(QStringLiteral("[]("))},
      {"emphasis and unclosed links", filled(QStringLiteral("*[a*]("))},
      {"brackets opened then closed", QString(bodyLength / 2, '[') + QString(bodyLength / 2, ']')},
      {"brackets then links", QString(bodyLength / 2, '[') + QStringLiteral("[a](b) ").repeated(bodyLength / 14)},
      {"links", filled(QStringLiteral("[a](b) "))},
      {"emphasis runs", filled(QStringLiteral("*a **a "))},
      {"ampersands", QString(bodyLength, '&')},
      {"angle brackets", QString(bodyLength, '<')},
      {"unclosed HTML comments", filled(QStringLiteral("<!--")).left(bodyLength - 1) + QStringLiteral(">")},
      {"plain prose", filled(QStringLiteral("Looks good to me, one **small** question about `parse()`. "))},
  };
  return shapes;
}

void BM_CommentPreview(benchmark::State &state) {
  const auto &[label, body] = bodies()[size_t(state.range(0))];
  state.SetLabel(label);
  for (auto _ : state)
    benchmark::DoNotOptimize(ActivityNotification::preview(body));
}

} // namespace

BENCHMARK(BM_CommentPreview)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
