#pragma once
// Writes a simulated phone's folder: its values file and files under its root.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct SimPhone {
  // `values`: the lines of the values file, "Key=Value" or "!Script=Value".
  static QString Make(const QString& parent, const QString& name, const QList<QByteArray>& values,
                      const QList<QPair<QString, QByteArray>>& files = {});
};
