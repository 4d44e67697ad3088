// Readable call stacks: the renderer of frame texts, the translation of C++
// frames into them, and a real exception's stack.
#include "CppFrame.h"
#include "Exceptions.h"
#include "StackCleaner.h"

#include <QtTest>
#include <optional>

namespace crashsite {
// Kept out of line so that each call is a frame of its own.
[[gnu::noinline]] void Third(int depth) {
  // Third throws only for a positive depth. Second passes the length of "abc", so the throw
  // happens three calls down from First.
  if (depth > 0) throw IOException(QStringLiteral("three calls deep"));
}
[[gnu::noinline]] void Second(const QString& text) {
  Third(static_cast<int>(text.size()));
  // The empty asm statement after the call keeps the call out of tail position, so Second keeps a
  // frame of its own on the stack.
  asm volatile("");
}
[[gnu::noinline]] void First(bool& reached) {
  // This is set before any call so the test can tell the chain was entered. Taking it by reference
  // renders as "byref boolean".
  reached = true;
  Second(QStringLiteral("abc"));
  asm volatile("");
}
} // namespace crashsite

class TestStackCleaner : public QObject {
  Q_OBJECT
private slots:
  void rendersFrames_data();
  void rendersFrames();
  void parsesCodes_data();
  void parsesCodes();
  void keepsOnlyRenderableFrames();
  void translatesCppFrames_data();
  void translatesCppFrames();
  void tellsProgramFramesFromLibraryFrames_data();
  void tellsProgramFramesFromLibraryFrames();
  void exceptionThreeCallsDeepNamesItsFunctions();
  void nilExceptionRaises();
};

// A frame text reads name%return%parameters. An empty return part gives a Sub, and a code there
// gives a Function with "as". Markers before the method name work as the rows show: $ makes the
// first parameter "extends", = moves the last one to the end as "assigns", * makes it
// "paramarray", and # makes the frame an Event. In the parameter part, & marks byref, and A
// followed by n marks an array with n dimensions, so A2 renders as "(,)". Runtime and start-up
// frames render as an empty string.
void TestStackCleaner::rendersFrames_data() {
  QTest::addColumn<QString>("frame");
  QTest::addColumn<QString>("signature");
  const QList<std::pair<const char*, const char*>> rows{
      {"LogToFileAndWindow.Log%%o<LogToFileAndWindow>s", "Sub LogToFileAndWindow.Log( string )"},
      {"App.Event_OpenBefore%%o<App>", "Sub App.Event_OpenBefore()"},
      {"AppFWS._ExportLogMenuItemFWS_Action%b%o<AppFWS>", "Function AppFWS._ExportLogMenuItemFWS_Action() as boolean"},
      {"AppFWS.Event_UnhandledException%b%o<AppFWS>o<RuntimeException>",
       "Function AppFWS.Event_UnhandledException( RuntimeException ) as boolean"},
      {"StackCleaner.$CleanStack%A1s%o<RuntimeException>",
       "Function StackCleaner.CleanStack( extends RuntimeException ) as string()"},
      {"DateHelper.$DateTimeFilePath%s%o<Date>", "Function DateHelper.DateTimeFilePath( extends Date ) as string"},
      {"Path.CleanStringForFileName%s%s", "Function Path.CleanStringForFileName( string ) as string"},
      {"winLog.winLog.btnSave_Action%%o<winLog.winLog>o<PushButtonCrossPlatform>",
       "Sub winLog.winLog.btnSave_Action( winLog.winLog, PushButtonCrossPlatform )"},
      {"MobileDevice.AFCFileRefOpen%i4%i4si4i4&i8",
       "Function MobileDevice.AFCFileRefOpen( int32, string, int32, int32, byref int64 ) as int32"},
      {"MemoryBlock.=StringValue%%o<MemoryBlock>i4i4s", "Sub MemoryBlock.StringValue( int32, int32, assigns string )"},
      {"Listbox.*AddRow%%o<Listbox>A1s", "Sub Listbox.AddRow( paramarray string() )"},
      {"Bitwise.*BitAnd%u8%u8u8A1u8", "Function Bitwise.BitAnd( uint64, uint64, paramarray uint64() ) as uint64"},
      {"iTunesClass.LoadSongAndSumFrequencyBands%A2f8%o<iTunesClass>o<iTunesTrack>",
       "Function iTunesClass.LoadSongAndSumFrequencyBands( iTunesTrack ) as double(,)"},
      {"ArtworkHelper.GetArtworkDimensions%%u4&u4&u4&i4<GlobalEnums.PixelFormat>&b",
       "Sub ArtworkHelper.GetArtworkDimensions( uint32, byref uint32, byref uint32, byref int32, "
       "balEnums.PixelFormat, byref boolean )"},
      {"iPodImageFormat.PixelFormat%i4<GlobalEnums.PixelFormat>%o<iPodImageFormat>",
       "Function iPodImageFormat.PixelFormat() as balEnums.PixelFormat"},
      {"% main", ""},
      {"_Main", ""},
      {"_NewAppInstance", ""},
      {"Runtime._RuntimeRun", ""},
      {"Runtime._RuntimeRegisterAppObject%%o<Application>", ""},
      {"Strings.Left", ""},
      {"Strings.Left%s", ""},
      {"Helper.Convert%%o<Other>i4", "Sub Helper.Convert( Other, int32 )"},
      {"Window1.#Open%%o<Window1>", "Event Window1.Open()"},
      {"Window1.#Close%b%o<Window1>", "Event Window1.Close() as boolean"},
      {"Foo.Bar%%o<Foo>vvv", "Sub Foo.Bar()"},
      {"Foo.Bar%%s%ignored%too", "Sub Foo.Bar( string )"},
      // Frames where a marker has no word to mark.
      {"BPrefs.Value%v%v", "Sub BPrefs.Value()"},
      {"BPrefs.=Value%%vv", "Sub BPrefs.Value()"},
      {"Helper.$Nothing%%v", "Sub Helper.Nothing()"},
      {"Logger.*WriteLog%%sbA1v", "Sub Logger.WriteLog( string, paramarray boolean )"},
      {"Odd.Codes%%i?u&A9f1", "Sub Odd.Codes( int0, uint0 )"},
  };
  // Each row is named after its frame text, so a failure names the frame that broke.
  for (const auto& [frame, signature] : rows) QTest::newRow(frame) << QString(frame) << QString(signature);
}

void TestStackCleaner::rendersFrames() {
  QFETCH(QString, frame);
  QFETCH(QString, signature);
  QCOMPARE(StackCleaner::CleanMangledFunction(frame), signature);
}

void TestStackCleaner::parsesCodes_data() {
  QTest::addColumn<QString>("codes");
  QTest::addColumn<QStringList>("words");
  // The digit after i, u or f is a size in bytes: i1 is int8, i8 is int64, f4 is single and f8 is
  // double.
  QTest::newRow("sizes") << "i1i2i4i8u1u8f4f8" << QStringList{"int8", "int16", "int32", "int64", "uint8", "uint64", "single", "double"};
  QTest::newRow("byref array") << "&A1s" << QStringList{"byref string()"};
  // An array of n dimensions gets n minus one commas, so A3 gives "(,,)". A0 renders like A1.
  QTest::newRow("array of three dimensions") << "A3i4" << QStringList{"int32(,,)"};
  QTest::newRow("array of zero dimensions") << "A0b" << QStringList{"boolean()"};
  // An object name whose closing bracket never comes adds no word; only the boolean before it
  // remains.
  QTest::newRow("pending object name dropped") << "bo<Unfinished" << QStringList{"boolean"};
  QTest::newRow("bracketed names run through the reader") << "?<CString>" << QStringList{"int0"};
}

void TestStackCleaner::parsesCodes() {
  QFETCH(QString, codes);
  QFETCH(QStringList, words);
  QCOMPARE(StackCleaner::ParseParams(codes), words);
}

// CleanFrames keeps the frames whose rendering is not empty, in their order. A list made only of
// runtime frames comes back empty.
void TestStackCleaner::keepsOnlyRenderableFrames() {
  const QStringList frames{"Runtime._RuntimeRun", "App.Event_OpenBefore%%o<App>", "Strings.Mid", "% main"};
  QCOMPARE(StackCleaner::CleanFrames(frames), QStringList{"Sub App.Event_OpenBefore()"});
  QCOMPARE(StackCleaner::CleanFrames({"_Main", "Runtime._RuntimeRegisterAppObject%%o<Application>"}), QStringList{});
}

// ToFrameText rewrites a demangled C++ name into the frame text format above. Scopes joined by ::
// become dots. A const reference renders as a plain type, and a non-const reference as byref. A
// leading return type makes a Function. Template arguments leave the function name. Containers
// become arrays, e.g. QList<QString> becomes string(). A lambda numbered #1 becomes lambda1, and
// clone suffixes are dropped. The rendered C++ frames carry no receiver parameter.
void TestStackCleaner::translatesCppFrames_data() {
  QTest::addColumn<QString>("demangled");
  QTest::addColumn<QString>("signature");
  const QList<std::pair<const char*, const char*>> rows{
      {"LogToFileAndWindow::Log(QString const&)", "Sub LogToFileAndWindow.Log( string )"},
      {"ns::Foo::bar(QString&, unsigned long long*, double const&) const",
       "Sub ns.Foo.bar( byref string, unsigned long long*, double )"},
      {"int ns::Foo::get<int>(int, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)",
       "Function ns.Foo.get( int32, string ) as int32"},
      {"ns::Foo::get<int>(int, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > "
       "const&)::{lambda(int)#1}::operator()(int) const",
       "Sub ns.Foo.get.lambda1( int32 )"},
      {"(anonymous namespace)::anon(std::function<void ()>)", "Sub anonymous.anon( std.function[void ()] )"},
      {"BDictionary::ToDictionary(QByteArray const&)", "Sub BDictionary.ToDictionary( QByteArray )"},
      {"Page::Fill(QList<QString> const&, std::vector<int, std::allocator<int> >&, std::shared_ptr<iPod>)",
       "Sub Page.Fill( string(), byref int32(), iPod )"},
      {"Reader::Run(bool, char, unsigned char, short, unsigned int, long, float, char const*, QColor)",
       "Sub Reader.Run( boolean, int8, uint8, int16, uint32, int64, single, string, color )"},
      {"Counter::operator==(int) const", "Sub Counter.operatoreqeq( int32 )"},
      {"Counter::operator()()", "Sub Counter.operatorcall()"},
      {"Block::~Block()", "Sub Block.~Block()"},
      {"crashsite::Third(int) [clone .cold]", "Sub crashsite.Third( int32 )"},
      {"Reader::Scan(QByteArray const&) const [clone .isra.0] [clone .cold]", "Sub Reader.Scan( QByteArray )"},
      {"main", ""},
      {"plain_c_function", "Sub plain_c_function()"},
  };
  for (const auto& [demangled, signature] : rows) QTest::newRow(demangled) << QString(demangled) << QString(signature);
}

void TestStackCleaner::translatesCppFrames() {
  QFETCH(QString, demangled);
  QFETCH(QString, signature);
  // The two steps are chained, so each row checks the translation and the rendering together.
  QCOMPARE(StackCleaner::CleanMangledFunction(CppFrame::ToFrameText(demangled)), signature);
}

// IsProgramFunction rejects standard and Qt code, moc's metacall glue, the start-up entry, the
// exception constructors (also when a subclass inherits them) and the fiber scheduler. Methods and
// lambdas of the program pass.
void TestStackCleaner::tellsProgramFramesFromLibraryFrames_data() {
  QTest::addColumn<QString>("demangled");
  QTest::addColumn<bool>("ours");
  QTest::newRow("our method") << "Reader::Run(int)" << true;
  QTest::newRow("our lambda") << "main::{lambda()#1}::operator()() const" << true;
  QTest::newRow("std template") << "void std::__invoke_impl<void, main::{lambda()#1}&>(std::__invoke_other, main::{lambda()#1}&)" << false;
  QTest::newRow("std function") << "std::function<void ()>::operator()() const" << false;
  QTest::newRow("Qt template") << "QList<QString>::append(QString const&)" << false;
  QTest::newRow("Qt private") << "QtPrivate::QSlotObjectBase::call(QObject*, void**)" << false;
  QTest::newRow("moc glue") << "TestX::qt_static_metacall(QObject*, QMetaObject::Call, int, void**)" << false;
  QTest::newRow("start-up code") << "_start" << false;
  QTest::newRow("exception constructor") << "RuntimeException::RuntimeException(QString, int)" << false;
  QTest::newRow("inherited constructor") << "IOException::RuntimeException(QString, int)" << false;
  QTest::newRow("fiber scheduler") << "platform::detail::Scheduler::RunBody(platform::detail::Fiber*)" << false;
}

void TestStackCleaner::tellsProgramFramesFromLibraryFrames() {
  QFETCH(QString, demangled);
  QFETCH(bool, ours);
  QCOMPARE(CppFrame::IsProgramFunction(demangled), ours);
}

void TestStackCleaner::exceptionThreeCallsDeepNamesItsFunctions() {
  bool reached = false;
  std::optional<IOException> caught;
  try {
    crashsite::First(reached);
  } catch (const IOException& e) {
    caught = e;  // rendered outside the handler, which must not give way to other threads
  }
  QVERIFY(reached && caught);
  // CleanStack renders the stack that the exception recorded, innermost call first. The first four
  // lines run from the throwing function out to this test slot.
  const QStringList lines = StackCleaner::CleanStack(*caught);
  const QStringList expected{"Sub crashsite.Third( int32 )", "Sub crashsite.Second( string )",
                             "Sub crashsite.First( byref boolean )",
                             "Sub TestStackCleaner.exceptionThreeCallsDeepNamesItsFunctions()"};
  QCOMPARE(lines.mid(0, 4), expected);
  // Library, start-up, exception and test-framework frames must all have been filtered out. On
  // failure, the whole rendered stack is printed.
  for (const QString& line : lines)
    QVERIFY2(!line.contains("main") && !line.contains("Exception") && !line.contains("std.") &&
                 !line.contains("metacall") && !line.contains("QTest"),
             qPrintable(lines.join('\n')));
}

void TestStackCleaner::nilExceptionRaises() {
  // A null exception pointer raises NilObjectException rather than yielding an empty stack.
  QVERIFY_THROWS_EXCEPTION(NilObjectException, StackCleaner::CleanStack(static_cast<const RuntimeException*>(nullptr)));
}

QTEST_GUILESS_MAIN(TestStackCleaner)
#include "tst_stackcleaner.moc"
