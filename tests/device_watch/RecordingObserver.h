#pragma once
// An observer that writes what it is told into a shared log, as
// "<who>/<from> <event> <data>", and answers as it is told to.

#include "DeviceEventData.h"
#include "IObserver.h"
#include "Subject.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>

struct WatchLog {
  QStringList Lines;
  QHash<const Subject*, QString> SubjectTags; // untagged subjects show as "W"
  QString TempRoot;                           // shown as "<tmp>"

  QString Describe(const QVariant& data) const {
    if (data.metaType() == QMetaType::fromType<FolderItem>()) {
      QString path = DeviceEventData::ToFolderItem(data).AbsolutePath();
      if (!TempRoot.isEmpty()) path.replace(TempRoot, QStringLiteral("<tmp>"));
      return path;
    }
    return data.toString();
  }
};

class RecordingObserver : public IObserver {
public:
  RecordingObserver(QString who, WatchLog& log, bool answer = false)
      : _who(std::move(who)), _log(log), _answer(answer) {}

  bool Notify(const std::shared_ptr<Subject>& subject, const QString& eventName,
              const QVariant& data) override {
    LastSubject = subject;
    LastData = data;
    _log.Lines << QStringLiteral("%1/%2 %3 %4")
                      .arg(_who, _log.SubjectTags.value(subject.get(), QStringLiteral("W")), eventName,
                           _log.Describe(data));
    if (OnNotify) OnNotify();
    if (Forward) Forward->Notify(subject, eventName, data);
    return _answer;
  }

  std::weak_ptr<Subject> LastSubject; // weak: a subject holds its observers
  QVariant LastData;
  std::function<void()> OnNotify;
  std::shared_ptr<IObserver> Forward; // told after recording (a spy in front of another observer)

private:
  QString _who;
  WatchLog& _log;
  bool _answer;
};
