// Time and memory of the JSON reader on the largest documents the limits let in, built of whole
// numbers written with a fraction: a 24 MiB answer of [[1.0],[1.0],…] and a 30 MiB one of [1.0,…]
// and a 26 MiB one of [{"a":1.0},…] (the HTTP body limit is 32 MiB), and a 1 MiB message of the
// event service (its WebSocket limit) carrying [[1.0],…], read as the event client reads it; then
// the first two again with 9007199254740992.0 for 1.0, the number that decides differently as
// written, and a 26 MiB [{"a":1},…] as numbers are usually written. Each document is read in a
// process of its own: the parse alone, then the parse with a decoding of every number (as a whole
// number where it is one), each with its median wall and CPU time and how far the process's peak
// resident memory (the kernel's high water mark) lies above the memory once the text is built.
// Target: no more time or memory than a reader that keeps nothing beside Qt's tree, on any shape.
// Arguments: [runs per document (3)] [only the documents whose label holds this text]. Run a
// Release build pinned to one core: taskset -c 3 bench_jsonreaderbench.
#include "app/EventProtocol.h"
#include "platform/Clock.h"
#include "platform/Json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "ProcessMemory.h"

using namespace zorvane;

namespace {

constexpr qsizetype MiB = 1024 * 1024;

// `head`, then `item` separated by commas up to `size` bytes in all, then `tail`.
QByteArray repeated(const QByteArray &head, const QByteArray &item, const QByteArray &tail, qsizetype size) {
  QByteArray text = head;
  text.reserve(size);
  while (text.size() + item.size() + 1 + tail.size() <= size) {
    text += item;
    text += ',';
  }
  text.chop(1);
  text += tail;
  return text;
}

struct Document {
  const char *label;
  std::function<QByteArray()> text;
  // Reads the text as a decoder does; false when it did not decode.
  std::function<bool(const QByteArray &)> read;
};

template <class T> bool decodes(const QByteArray &text) {
  return !json::Value::parse(text).as<T>().empty();
}

const std::vector<Document> &documents() {
  using Nested = std::vector<std::vector<qint64>>;
  using Objects = std::vector<std::map<QString, qint64>>;
  static const std::vector<Document> all{
      {"24 MiB [[1.0],...]", [] { return repeated("[", "[1.0]", "]", 24 * MiB); }, decodes<Nested>},
      {"30 MiB [1.0,...]", [] { return repeated("[", "1.0", "]", 30 * MiB); }, decodes<std::vector<qint64>>},
      {"1 MiB event message",
       [] { return repeated(R"({"version":1,"type":"refresh","delivery":"d1","pad":[)", "[1.0]", "]}", MiB); },
       [](const QByteArray &text) { return EventProtocol::refreshDelivery(QString::fromUtf8(text)).has_value(); }},
      {"26 MiB [{\"a\":1.0},...]", [] { return repeated("[", R"({"a":1.0})", "]", 26 * MiB); }, decodes<Objects>},
      {"24 MiB [[2^53.0],...]", [] { return repeated("[", "[9007199254740992.0]", "]", 24 * MiB); },
       decodes<std::vector<std::vector<double>>>},
      {"30 MiB [2^53.0,...]", [] { return repeated("[", "9007199254740992.0", "]", 30 * MiB); },
       decodes<std::vector<double>>},
      {"26 MiB [{\"a\":1},...]", [] { return repeated("[", R"({"a":1})", "]", 26 * MiB); }, decodes<Objects>},
  };
  return all;
}

double seconds(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double>(duration).count();
}

// The median wall and CPU time of `runs` runs of `work`, in seconds.
std::pair<double, double> timed(int runs, const std::function<void()> &work) {
  std::vector<double> wall;
  std::vector<double> cpu;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer timer;
    timer.start();
    const std::chrono::nanoseconds cpuStart = threadCpuTime();
    work();
    cpu.push_back(seconds(threadCpuTime() - cpuStart));
    wall.push_back(double(timer.nsecsElapsed()) / 1e9);
  }
  return {bench::median(wall), bench::median(cpu)};
}

int readOne(const Document &document, int runs) {
  const QByteArray text = document.text();
  const double before = bench::statusMiB("VmRSS");
  const auto [parseWall, parseCpu] = timed(runs, [&text] { (void)json::Value::parse(text); });
  const double parsePeak = bench::statusMiB("VmHWM");
  bool decoded = true;
  const auto [readWall, readCpu] = timed(runs, [&] { decoded = document.read(text) && decoded; });
  const double readPeak = bench::statusMiB("VmHWM");
  std::printf("%-24s parse %6.3f s (CPU %6.3f s), peak %5.0f MiB above the text; with decoding %6.3f s "
              "(CPU %6.3f s), peak %5.0f MiB above the text, %5.0f MiB in all%s\n",
              document.label, parseWall, parseCpu, parsePeak - before, readWall, readCpu, readPeak - before, readPeak,
              decoded ? "" : " (did not decode)");
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  const int runs = arguments.size() > 1 ? std::max(1, arguments[1].toInt()) : 3;
  if (arguments.size() > 3 && arguments[2] == QLatin1String("--one"))
    return readOne(documents().at(std::size_t(arguments[3].toInt())), runs);
  const QString only = arguments.size() > 2 ? arguments[2] : QString();
  for (std::size_t i = 0; i < documents().size(); ++i) {
    if (!QString::fromUtf8(documents()[i].label).contains(only))
      continue;
    QProcess one;
    one.setProcessChannelMode(QProcess::ForwardedChannels);
    one.start(QCoreApplication::applicationFilePath(),
              {QString::number(runs), QStringLiteral("--one"), QString::number(i)});
    one.waitForFinished(-1);
  }
  return 0;
}
