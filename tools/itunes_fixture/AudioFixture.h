#pragma once
// Test audio made at run time: WAV files from make_audio.py (Python's wave
// module), FLAC and MP3 copies by the flac and sox programs.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>

namespace AudioFixture {

struct Command {
  QString Program;
  QStringList Arguments;
};

// Runs the commands, `parallel` of them side by side; false with `error` set
// for the first that cannot be started or fails.
bool RunAll(const QList<Command>& commands, QString* error, int parallel = QThread::idealThreadCount());

// A WAV of tones whose levels change every quarter second, by make_audio.py;
// the same seed and options give the same file.
struct WavOptions {
  int Rate = 44100;
  int Channels = 2;
  double SilenceFrom = 0; // seconds of digital silence; an empty span is none
  double SilenceTo = 0;
  double Gain = 1.0;
};
Command WavCommand(const QString& path, double seconds, int seed, const WavOptions& options = {});
// Copies of a WAV by the flac and sox programs.
Command FlacCommand(const QString& wav, const QString& flac);
Command Mp3Command(const QString& wav, const QString& mp3);

// `size` bytes of seeded noise: no sound a decoder finds, and the same bytes on every run.
QByteArray Noise(int size, quint32 seed);

// "file://localhost" and the percent-encoded path, as the library file writes it.
QString FileUrl(const QString& path);

} // namespace AudioFixture
