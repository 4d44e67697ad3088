// The automatic-sync switch: one Base64 digit of the "pref:130:Preferences"
// data in the iTunes preferences file, "A" for on and "E" for off.
#include "iTunesClass.h"
#include "iTunesPrefsFile.h"
#include "iTunesSpecialFolder.h"

#include <Exceptions.h>

namespace {

// Counted over the stored text, line breaks and tabs included.
constexpr qsizetype kSwitchIndex = 19874;
const QString kKey = QStringLiteral("pref:130:Preferences");

} // namespace

bool iTunesClass::AutoSync() const {
  const FolderItem prefs = iTunesSpecialFolder::Prefs();
  if (prefs.IsNil() || !prefs.Exists()) return false;
  iTunesPrefsFile::ConvertToXml(prefs);
  const iTunesPrefsFile document(prefs, true);
  const pugi::xml_node data = document.DataAfterKey(kKey);
  if (!data) return false;
  const pugi::xml_node text = RequireObject(data.first_child(), "the AutoSync preference holds no data");
  const QString stored = QString::fromUtf8(text.value());
  return stored.size() > kSwitchIndex && stored.at(kSwitchIndex) == u'A';
}

void iTunesClass::SetAutoSync(bool on) {
  const FolderItem prefs = iTunesSpecialFolder::Prefs();
  if (prefs.IsNil() || !prefs.Exists()) return;
  iTunesPrefsFile::ConvertToXml(prefs);
  iTunesPrefsFile document(prefs, true);
  const pugi::xml_node data = document.DataAfterKey(kKey);
  if (!data) return;
  pugi::xml_node text = RequireObject(data.first_child(), "the AutoSync preference holds no data");
  QString stored = QString::fromUtf8(text.value());
  // A text too short to hold the switch is left alone rather than lengthened.
  if (stored.size() <= kSwitchIndex) return;
  stored[kSwitchIndex] = on ? u'A' : u'E';
  text.set_value(stored.toUtf8().constData());
  document.Save();
}
