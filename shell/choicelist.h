#pragma once

#include "storestyle.h"
#include "ubitmapspeedbutton.h"
#include "uwndscreencontroller.h"

#include <QList>
#include <QPointer>
#include <QScrollBar>
#include <QString>

#include <functional>
#include <memory>

// The choice lists of the wizard and the designer's product panel: a
// column of check-style buttons in a scroll box, each linked both ways to its catalogue item (the button's TagObject
// is the item, the item's data the button, and the item's free notice
// clears the button's link), of which exactly one is pressed, and disabled.

// A button for item at the end of L in SB, made and styled by the main
// window's list-button service; a click calls onClick with the button.
template<class Item>
TBitmapSpeedButton *addChoiceButton(Twndscreencontroller *main, TVertScrollBox *SB, QList<TBitmapSpeedButton *> &L,
                                    Item *item, const QString &caption,
                                    std::function<void(TBitmapSpeedButton *)> onClick)
{
    TBitmapSpeedButton *b = main->CreaBut(caption, SB, L);
    main->SetDefCheckedBut(b);
    b->TagObject = item;
    item->data = b;
    const QPointer<TBitmapSpeedButton> linked(b);
    // A button can go with the main window that holds its step's root, so
    // the item forgets a button that is freed, and the button an item that is.
    const auto itemAlive = std::make_shared<bool>(true);
    item->fonfree = [linked, itemAlive](TObject *) {
        *itemAlive = false;
        if (linked)
            linked->TagObject = nullptr;
    };
    QObject::connect(b, &QObject::destroyed, [item, itemAlive, b] {
        if (*itemAlive && item->data == b)
            item->data = nullptr;
    });
    b->OnClick = [b, onClick = std::move(onClick)](TObject *) { onClick(b); };
    return b;
}

// The list back to the top, each item's link reset, every button freed.
template<class Item>
void clearChoiceButtons(QScrollArea *SB, QList<TBitmapSpeedButton *> &L)
{
    if (!SB) {
        // The list went with its root, and its buttons with it.
        L.clear();
        return;
    }
    if (QScrollBar *bar = SB->verticalScrollBar())
        bar->setValue(0);
    for (TBitmapSpeedButton *b : L) {
        if (auto *item = dynamic_cast<Item *>(b->TagObject))
            if (item->data == b)
                item->data = nullptr;
        delete b;
    }
    L.clear();
    if (QWidget *content = SB->widget())
        content->resize(content->width(), 0);
}

// The item a button stands for, or null once the item has gone.
template<class Item>
Item *choiceItem(const TBitmapSpeedButton *b)
{
    return b ? dynamic_cast<Item *>(b->TagObject) : nullptr;
}

// pressed is pressed (and disabled), every other button released and enabled.
void pressChoice(const QList<TBitmapSpeedButton *> &L, const TBitmapSpeedButton *pressed);

// Every button of L placed at its row, at the width of SB's view.
void placeChoiceButtons(QScrollArea *SB, const QList<TBitmapSpeedButton *> &L);
