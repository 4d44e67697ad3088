#include "AudioFixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>

namespace AudioFixture {

namespace {

QString Script() {
  return QStringLiteral(MAKE_AUDIO_PY);
}

} // namespace

bool Run(const QString& program, const QStringList& arguments, QString* error) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // Generous: the machine may be busy with other builds.
  if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    *error = QStringLiteral("%1 %2 failed: %3 %4")
                 .arg(program, arguments.join(QLatin1Char(' ')), process.errorString(),
                      QString::fromLocal8Bit(process.readAll()));
    return false;
  }
  return true;
}

bool MakeWav(const QString& path, double seconds, int seed, QString* error, int rate, int channels) {
  return Run(QStringLiteral("python3"),
             {Script(), path, QStringLiteral("--seconds"), QString::number(seconds), QStringLiteral("--seed"),
              QString::number(seed), QStringLiteral("--rate"), QString::number(rate),
              QStringLiteral("--channels"), QString::number(channels)},
             error);
}

bool ToFlac(const QString& wav, const QString& flac, QString* error) {
  return Run(QStringLiteral("flac"),
             {QStringLiteral("--silent"), QStringLiteral("-f"), QStringLiteral("-o"), flac, wav}, error);
}

bool ToMp3(const QString& wav, const QString& mp3, QString* error) {
  return Run(QStringLiteral("sox"), {wav, mp3}, error);
}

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
