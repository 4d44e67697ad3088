#pragma once
// A page for the page-stack tests: a fixed size, toolbar items by name ("-"
// stands for a flexible space), a record of its clicks and opens, a timer and
// a thread of its own.

#include "HelperWindowFWS.h"
#include "MainWindowFWSToolbar.h"
#include "Thread.h"
#include "Timer.h"

#include <QStringList>
#include <functional>

class TestPage : public HelperWindowFWS {
  Q_OBJECT
public:
  TestPage(const QString& name, QSize size, QStringList items = {}) : _items(std::move(items)) {
    setObjectName(name);
    resize(size);
    Ticker.OnAction = [this] { ++Ticks; };
  }

  std::shared_ptr<::Toolbar> Toolbar() override {
    ++ToolbarRequests;
    if (OnToolbar) OnToolbar();
    if (_items.isEmpty()) return nullptr;
    auto tb = std::make_shared<::Toolbar>();
    for (const QString& name : _items)
      tb->Append(std::make_shared<ToolItem>(name == "-" ? QStringLiteral("flexible") : name,
                                            name == "-" ? ToolItem::FlexibleSpace : ToolItem::PushButton));
    for (int i = 0; i < tb->Count(); ++i)
      tb->Item(i)->SetCaption(tb->Item(i)->Name());
    return tb;
  }

  void ToolbarAction(MainWindowFWSToolbar* toolbar, ToolItem* item) override {
    Clicks << (item ? item->Name() : QStringLiteral("?"));
    ClickToolbar = toolbar;
    if (OnClick) OnClick();
  }

  QStringList Clicks;
  MainWindowFWSToolbar* ClickToolbar = nullptr;
  int Opens = 0;
  int ToolbarRequests = 0;
  int Ticks = 0;
  Timer Ticker{this};
  Thread Worker{Life()};
  std::function<void()> OnToolbar;
  std::function<void()> OnClick;

protected:
  void Event_Open() override { ++Opens; }

private:
  QStringList _items;
};
