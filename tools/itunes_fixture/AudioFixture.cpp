/*
 * Builds the outside commands that make test audio (python3 running the make_audio script for WAV,
 * flac and sox for copies) and runs batches of them as child processes. RunAll keeps a window of
 * running processes and waits on them in the order they started, stopping at the first failure.
 * Noise gives reproducible bytes with no sound in them, and FileUrl gives the URL form of a path
 * that the library fixture writes.
 */
#include "AudioFixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <memory>

namespace AudioFixture {

namespace {

// The script argument passed to python3 comes from the MAKE_AUDIO_PY macro given at build time.
QString Script() {
  return QStringLiteral(MAKE_AUDIO_PY);
}

} // namespace

// Starts processes until `parallel` are running (at least one, even for 0 or a negative count),
// then waits for the oldest, which frees a slot that the next pass fills. Example with 5 commands
// and parallel 2: start 0 and 1, wait for 0, start 2, wait for 1, start 3, and so on.
bool RunAll(const QList<Command>& commands, QString* error, int parallel) {
  std::deque<std::pair<std::unique_ptr<QProcess>, const Command*>> running;
  qsizetype next = 0;
  while (next < commands.size() || !running.empty()) {
    while (next < commands.size() && static_cast<int>(running.size()) < std::max(parallel, 1)) {
      auto process = std::make_unique<QProcess>();
      process->setProcessChannelMode(QProcess::MergedChannels);
      process->start(commands[next].Program, commands[next].Arguments);
      running.emplace_back(std::move(process), &commands[next++]);
    }
    // Waiting in start order means a failure in a later command is seen only after the earlier
    // ones have finished.
    auto [process, command] = std::move(running.front());
    running.pop_front();
    // Generous: the machine may be busy with other builds.
    if (!process->waitForFinished(600000) || process->exitStatus() != QProcess::NormalExit ||
        process->exitCode() != 0) {
      *error = QStringLiteral("%1 %2 failed: %3 %4")
                   .arg(command->Program, command->Arguments.join(QLatin1Char(' ')), process->errorString(),
                        QString::fromLocal8Bit(process->readAll()));
      // A process that could not start fails here too, since waitForFinished returns false, and
      // errorString says why. Processes still in the deque are destroyed on return, and QProcess
      // kills them.
      return false;
    }
  }
  return true;
}

Command WavCommand(const QString& path, double seconds, int seed, const WavOptions& options) {
  QStringList arguments = {Script(),
                           path,
                           QStringLiteral("--seconds"),
                           QString::number(seconds),
                           QStringLiteral("--seed"),
                           QString::number(seed),
                           QStringLiteral("--rate"),
                           QString::number(options.Rate),
                           QStringLiteral("--channels"),
                           QString::number(options.Channels),
                           QStringLiteral("--gain"),
                           QString::number(options.Gain)};
  // The option is passed only for a non-empty span: From 1 and To 1 add nothing.
  if (options.SilenceTo > options.SilenceFrom)
    arguments << QStringLiteral("--silence") << QString::number(options.SilenceFrom)
              << QString::number(options.SilenceTo);
  return {QStringLiteral("python3"), arguments};
}

Command FlacCommand(const QString& wav, const QString& flac) {
  return {QStringLiteral("flac"),
          {QStringLiteral("--silent"), QStringLiteral("-f"), QStringLiteral("-o"), flac, wav}};
}

Command Mp3Command(const QString& wav, const QString& mp3) {
  // -R: sox's dither is seeded alike on every run, so the same WAV gives the same MP3.
  return {QStringLiteral("sox"), {QStringLiteral("-R"), wav, mp3}};
}

// A seeded QRandomGenerator repeats its sequence, so the same seed gives the same bytes. Each byte
// keeps the low 8 bits of one 32-bit draw.
QByteArray Noise(int size, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray bytes(size, '\0');
  for (char& b : bytes)
    b = char(random.generate());
  return bytes;
}

QString FileUrl(const QString& path) {
  return QStringLiteral("file://localhost") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

} // namespace AudioFixture
