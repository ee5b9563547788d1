// The position, size and angle panel: the floating one over the view, as
// the customer types, steps and drags it; the clamping to the editable part
// of the page; the undo bracket of a typed edit.
#include "panelscenes.h"

#include "hookguards.h"
#include "udtpllom.h"

#include <QMouseEvent>

using namespace panelscenes;

namespace {

// The designer's floating panel over the view, as the designer shows it.
TWNDPosPanel *floatingPanel(TWNDMaquetador *d)
{
    TWNDPosPanel *p = d->wndpospanel;
    p->LColor()->setParent(d->IViewPortBack());
    p->LColor()->move(10, 10);
    p->LColor()->show();
    d->FShowPosPanel = true;
    return p;
}

struct Bounds
{
    float x, y, w, h;
};

Bounds boundsOf(const TDtpShape *s)
{
    return {s->DocLeft(), s->DocTop(), s->DocWidth(), s->DocHeight()};
}

} // namespace

TEST(PositionPanel, SelectingAnObjectShowsItsValues)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDPosPanel *p = floatingPanel(d);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    select(d, photo);
    ASSERT_EQ(p->s, photo);
    EXPECT_EQ(p->SBLeft()->text(), "330");
    EXPECT_EQ(p->SBTop()->text(), "40");
    EXPECT_EQ(p->SBAncho()->text(), "240");
    EXPECT_EQ(p->SBAlto()->text(), "180");
    EXPECT_EQ(p->SBAngle()->text(), "0");
    // The object's own panel is bound after the floating one, so its
    // position boxes follow the object when it moves on the page.
    TWNDPosPanel *own = d->WNDImaprops->frmpos;
    ASSERT_EQ(own->s, photo);
    photo->setdocbounds(300, 50, 240, 180, 0, true);
    EXPECT_EQ(own->SBLeft()->text(), "300");
    EXPECT_EQ(own->SBTop()->text(), "50");
    WindowTestEnvironment::screenshot(wndscreencontroller(), "photo");
}

// A typed value is held inside the page: the width is cut to the room left,
// a left edge is pushed back so that the object touches the edge, and the
// same for the top and the height. PHOTO1 stands at 330, 40, 240 x 180 on a
// spread of 600 x 300.
TEST(PositionPanel, TypedValuesStayInsideTheEditablePart)
{
    struct Case
    {
        const char *box;
        const char *typed;
        Bounds expected;
        const char *shown;
    } cases[] = {
        {"SBAncho", "400", {330, 40, 270, 180}, "270"},
        {"SBLeft", "500", {360, 40, 240, 180}, "360"},
        {"SBTop", "200", {330, 120, 240, 180}, "120"},
        {"SBAlto", "400", {330, 40, 240, 260}, "260"},
        {"SBLeft", "20", {20, 40, 240, 180}, "20"},
        // Text that is no number keeps the box's value; a huge one is held
        // to the box's range and then to the page.
        {"SBAncho", "abc", {330, 40, 240, 180}, "240"},
        {"SBAncho", "1e9", {330, 40, 270, 180}, "270"},
        {"SBAngle", "60", {330, 40, 240, 180}, "25"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed);
        DesignerEnvironment env;
        TWNDMaquetador *d = openPanels(env);
        TWNDPosPanel *p = floatingPanel(d);
        auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
        select(d, photo);
        auto *box = p->LColor()->findChild<NumberBox *>(c.box);
        typeInto(box, c.typed);
        key(box, Qt::Key_Return);
        const Bounds b = boundsOf(photo);
        EXPECT_NEAR(b.x, c.expected.x, 0.5);
        EXPECT_NEAR(b.y, c.expected.y, 0.5);
        EXPECT_NEAR(b.w, c.expected.w, 0.5);
        EXPECT_NEAR(b.h, c.expected.h, 0.5);
        EXPECT_EQ(box->text(), c.shown);
        if (QString(c.box) == "SBAngle")
            EXPECT_FLOAT_EQ(photo->DocAngle(), 25);
    }
}

// On a spread whose two halves carry background pictures of their own the
// left background covers the left half only; an object's room stays the
// whole spread, as on any spread (bounded by the left half alone, an
// object of the right half would lose its width at the first value typed).
TEST(PositionPanel, ASpreadOfTwoPicturedHalvesKeepsTheWholeSpreadAsRoom)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env, 0, [](QByteArray &text) {
        // The element of that id: its size and place, and its picture.
        const auto edit = [&text](const QByteArray &id, const QByteArray &bounds, const QByteArray &picture) {
            const qsizetype at = text.indexOf("id=\"" + id + "\"");
            ASSERT_GE(at, 0) << id.constData();
            const qsizetype w = text.indexOf(" width=", at);
            const qsizetype end = text.indexOf(" angle=", w);
            text.replace(w, end - w, " " + bounds);
            const qsizetype f = text.indexOf("fitxer=\"", at);
            const qsizetype close = text.indexOf('"', f + 8);
            text.replace(f, close + 1 - f, "fitxer=\"" + picture + "\"");
        };
        const QByteArray picture = "5858BFA1644AE38CDB399175F911F19642978.jpg";
        edit("PHOTOS_BL", "width=\"300\" height=\"300\" x=\"0\" y=\"0\"", picture);
        edit("PHOTOS_BR", "width=\"300\" height=\"300\" x=\"300\" y=\"0\"", picture);
    });
    TWNDPosPanel *p = floatingPanel(d);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    TDtpPage *page = photo->page();
    ASSERT_EQ(page->editable(), pe_all);
    ASSERT_NEAR(page->backgroundL()->DocWidth(), 300, 0.5);
    ASSERT_NEAR(page->backgroundR()->DocLeft(), 300, 0.5);
    select(d, photo);
    typeInto(p->SBTop(), "50");
    key(p->SBTop(), Qt::Key_Return);
    EXPECT_NEAR(photo->DocTop(), 50, 0.5);
    EXPECT_NEAR(photo->DocLeft(), 330, 0.5);
    EXPECT_NEAR(photo->DocWidth(), 240, 0.5);
    typeInto(p->SBLeft(), "500");
    key(p->SBLeft(), Qt::Key_Return);
    EXPECT_NEAR(photo->DocLeft(), 360, 0.5) << "up to the spread's right edge";
    typeInto(p->SBAncho(), "400");
    key(p->SBAncho(), Qt::Key_Return);
    EXPECT_NEAR(photo->DocWidth(), 240, 0.5) << "the room to the spread's edge";
}

// On a page that owns only the right half of its spread the left box
// counts from the middle.
TEST(PositionPanel, ARightHalfPageCountsFromTheMiddle)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env, 1);
    TWNDPosPanel *p = floatingPanel(d);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    ASSERT_EQ(photo->page()->editable(), pe_right);
    select(d, photo);
    EXPECT_EQ(p->SBLeft()->text(), "30") << "330 on a 600 spread";
    typeInto(p->SBLeft(), "0");
    key(p->SBLeft(), Qt::Key_Return);
    EXPECT_NEAR(photo->DocLeft(), 300, 0.5);
    EXPECT_EQ(p->SBLeft()->text(), "0");
    // Typing 0 again keeps it at the middle.
    typeInto(p->SBLeft(), "0");
    key(p->SBLeft(), Qt::Key_Return);
    EXPECT_NEAR(photo->DocLeft(), 300, 0.5);
    // 3 mm right of the middle, then the minus button: back to the middle.
    typeInto(p->SBLeft(), "3");
    key(p->SBLeft(), Qt::Key_Return);
    EXPECT_NEAR(photo->DocLeft(), 303, 0.5);
    click(p->button("BDecLeft"));
    EXPECT_NEAR(photo->DocLeft(), 300, 0.5);
    EXPECT_EQ(p->SBLeft()->text(), "0");
    // Nor may it leave the half at the right.
    typeInto(p->SBAncho(), "500");
    key(p->SBAncho(), Qt::Key_Return);
    EXPECT_NEAR(photo->DocWidth(), 300, 0.5);
}

TEST(PositionPanel, ATypedEditIsOneUndoStepAndLeavingUnchangedNone)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDPosPanel *p = floatingPanel(d);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    select(d, photo);
    const int before = undos(d);
    // Entering and leaving without a change records nothing.
    click(p->SBTop());
    leave(d);
    EXPECT_EQ(undos(d), before);
    EXPECT_EQ(photo->page()->changing(), 0);
    // Enter, then leaving: one step.
    typeInto(p->SBTop(), "60");
    key(p->SBTop(), Qt::Key_Return);
    leave(d);
    EXPECT_EQ(undos(d), before + 1);
    EXPECT_NEAR(photo->DocTop(), 60, 0.5);
    EXPECT_EQ(photo->page()->changing(), 0);
    // A value typed and left without Enter is written on leaving: one step.
    typeInto(p->SBTop(), "70");
    leave(d);
    EXPECT_EQ(undos(d), before + 2);
    EXPECT_NEAR(photo->DocTop(), 70, 0.5);
    // Undoing brings the last value back.
    undo(d);
    EXPECT_NEAR(shape<TDtpImage>(d->doc.get(), "PHOTO1")->DocTop(), 60, 0.5);
}

// An edit closes its own bracket once: Enter closes it, and leaving the
// box unchanged afterwards closes nothing more, so a change of the page
// still running (here one opened around the edit) keeps its bracket.
TEST(PositionPanel, AnEditClosesOnlyItsOwnBracket)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDPosPanel *p = floatingPanel(d);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    select(d, photo);
    TDtpPage *page = photo->page();
    page->AddUndoAndLock();
    typeInto(p->SBTop(), "60");
    key(p->SBTop(), Qt::Key_Return);
    EXPECT_NEAR(photo->DocTop(), 60, 0.5);
    EXPECT_EQ(page->changing(), 1);
    leave(d);
    EXPECT_EQ(page->changing(), 1) << "the unchanged exit closed a bracket it did not open";
    // Entering and leaving unchanged, the same.
    click(p->SBLeft());
    leave(d);
    EXPECT_EQ(page->changing(), 1);
    page->ConfirmUndoAndUnLock();
    EXPECT_EQ(page->changing(), 0);
}

TEST(PositionPanel, EscapeRestoresTheValueAndWritesNothing)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDPosPanel *p = floatingPanel(d);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    select(d, photo);
    const int before = undos(d);
    typeInto(p->SBAncho(), "100");
    key(p->SBAncho(), Qt::Key_Escape);
    EXPECT_EQ(p->SBAncho()->text(), "240");
    EXPECT_FLOAT_EQ(photo->DocWidth(), 240);
    leave(d);
    EXPECT_FLOAT_EQ(photo->DocWidth(), 240);
    EXPECT_EQ(undos(d), before);
}

// A value typed but not confirmed goes to the object it was typed for when
// another one is selected: by a click in the view, which takes the focus,
// and by a change of selection that leaves the focus in the box.
TEST(PositionPanel, SelectingAnotherObjectWritesTheTypedValueToThePreviousOne)
{
    for (const bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "click" : "selection");
        DesignerEnvironment env;
        TWNDMaquetador *d = openPanels(env);
        TWNDPosPanel *p = floatingPanel(d);
        auto *first = shape<TDtpImage>(d->doc.get(), "PHOTO1");
        auto *second = shape<TDtpImage>(d->doc.get(), "PHOTO2");
        select(d, first);
        typeInto(p->SBAncho(), "100");
        if (byClick)
            clickObject(d, second);
        else
            second->page()->setCurrentShape(second);
        EXPECT_NEAR(first->DocWidth(), 100, 0.5);
        EXPECT_FLOAT_EQ(second->DocWidth(), 240);
        EXPECT_EQ(p->s, second);
        EXPECT_EQ(p->SBAncho()->text(), "240");
        EXPECT_EQ(first->page()->changing(), 0);
    }
}

TEST(PositionPanel, TheObjectsMovementsEnableTheRows)
{
    struct Case
    {
        TAllowMovement am;
        bool move, resize, rotate;
    } cases[] = {
        {AllMovements, true, true, true},
        {TAllowMovement(am_resize | am_rotate), false, true, true},
        {TAllowMovement(am_move | am_rotate), true, false, true},
        {TAllowMovement(am_move | am_resize), true, true, false},
        {TAllowMovement(), false, false, false},
    };
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDPosPanel *p = floatingPanel(d);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    for (const Case &c : cases) {
        photo->setAllowMovement(c.am);
        p->setshape(photo);
        EXPECT_EQ(p->SBLeft()->isEnabled(), c.move);
        EXPECT_EQ(p->SBTop()->isEnabled(), c.move);
        for (const char *b : {"BDecLeft", "BAddleft", "BDecTop", "BAddTop"})
            EXPECT_EQ(p->button(b)->Enabled(), c.move) << b;
        EXPECT_EQ(p->SBAncho()->isEnabled(), c.resize);
        EXPECT_EQ(p->SBAlto()->isEnabled(), c.resize);
        for (const char *b : {"BDecAncho", "BAddAlto", "BDecAlto", "BAddAncho"})
            EXPECT_EQ(p->button(b)->Enabled(), c.resize) << b;
        EXPECT_EQ(p->SBAngle()->isEnabled(), c.rotate);
        for (const char *b : {"BDecAngle", "BaddAngle"})
            EXPECT_EQ(p->button(b)->Enabled(), c.rotate) << b;
    }
    // A disabled button writes nothing.
    photo->setAllowMovement(TAllowMovement());
    p->setshape(photo);
    click(p->button("BAddleft"));
    EXPECT_FLOAT_EQ(photo->DocLeft(), 330);
}

TEST(PositionPanel, TheSpineTextTurnsUpTo90Degrees)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDPosPanel *p = floatingPanel(d);
    TDtpShape *spine = d->doc->GetPage(0)->llom();
    ASSERT_TRUE(dynamic_cast<TDtpLlom *>(spine));
    p->setshape(spine);
    EXPECT_EQ(p->SBAngle()->Max(), 90);
    EXPECT_EQ(p->SBAngle()->Min(), -25);
    p->setshape(shape<TDtpImage>(d->doc.get(), "PHOTO1"));
    EXPECT_EQ(p->SBAngle()->Max(), 25);
}

TEST(PositionPanel, TheStepButtonsMoveBy5AndRecordTheirOwnStep)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDPosPanel *p = floatingPanel(d);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    select(d, photo);
    int boundsChanges = 0;
    p->fOnShapeBoundsChange = [&](TObject *s) {
        EXPECT_EQ(s, photo);
        ++boundsChanges;
    };
    const int before = undos(d);
    struct Step
    {
        const char *button;
        Bounds expected;
    } steps[] = {
        {"BDecLeft", {325, 40, 240, 180}}, {"BAddTop", {325, 45, 240, 180}},  {"BDecAncho", {325, 45, 235, 180}},
        {"BAddAlto", {325, 45, 240, 180}}, {"BAddAncho", {325, 45, 240, 185}}, {"BDecAlto", {325, 45, 240, 180}},
    };
    for (const Step &s : steps) {
        click(p->button(s.button));
        const Bounds b = boundsOf(photo);
        EXPECT_NEAR(b.x, s.expected.x, 0.5) << s.button;
        EXPECT_NEAR(b.y, s.expected.y, 0.5) << s.button;
        EXPECT_NEAR(b.w, s.expected.w, 0.5) << s.button;
        EXPECT_NEAR(b.h, s.expected.h, 0.5) << s.button;
    }
    click(p->button("BaddAngle"));
    EXPECT_FLOAT_EQ(photo->DocAngle(), 5);
    EXPECT_EQ(boundsChanges, 7);
    EXPECT_EQ(undos(d), before + 7);
    EXPECT_EQ(photo->page()->changing(), 0);
}

TEST(PositionPanel, BothDecimalMarksAreRead)
{
    for (const QChar mark : {QChar(u','), QChar(u'.')}) {
        DecimalMarkGuard guard(mark);
        for (const char *typed : {"12,5", "12.5"}) {
            SCOPED_TRACE(std::string(typed) + " with " + QString(mark).toStdString());
            DesignerEnvironment env;
            TWNDMaquetador *d = openPanels(env);
            TWNDPosPanel *p = floatingPanel(d);
            auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
            select(d, photo);
            typeInto(p->SBLeft(), typed);
            key(p->SBLeft(), Qt::Key_Return);
            EXPECT_NEAR(photo->DocLeft(), 12.5, 0.05);
            EXPECT_EQ(p->SBLeft()->text(), QStringLiteral("12") + mark + QStringLiteral("5"));
            // Escape shows the value with the machine's mark.
            typeInto(p->SBLeft(), "99");
            key(p->SBLeft(), Qt::Key_Escape);
            EXPECT_EQ(p->SBLeft()->text(), QStringLiteral("12") + mark + QStringLiteral("5"));
        }
    }
}

TEST(PositionPanel, DraggingThePanelAndClosingIt)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDPosPanel *p = floatingPanel(d);
    select(d, shape<TDtpImage>(d->doc.get(), "PHOTO1"));
    QList<QString> events;
    p->FOnBeginDrag = [&](float x, float y) { events << QString("begin %1 %2").arg(x).arg(y); };
    p->FOnDrag = [&](float x, float y) { events << QString("drag %1 %2").arg(x).arg(y); };
    p->FOnEndDrag = [&](float x, float y) { events << QString("end %1 %2").arg(x).arg(y); };
    TObject *closed = nullptr;
    p->FOnClose = [&](TObject *s) { closed = s; };
    QWidget *main = wndscreencontroller();
    QWindow *w = main->windowHandle();
    // The root where no row lies: its label column.
    const QPoint label = p->LColor()->mapTo(main, QPoint(20, 110));
    QTest::mousePress(w, Qt::LeftButton, {}, label);
    QTest::mouseMove(w, label + QPoint(5, 3));
    QTest::mouseRelease(w, Qt::LeftButton, {}, label + QPoint(5, 3));
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0], QString("begin %1 %2").arg(label.x()).arg(label.y()));
    EXPECT_EQ(events[1], QString("drag %1 %2").arg(label.x() + 5).arg(label.y() + 3));
    EXPECT_EQ(events[2], QString("end %1 %2").arg(label.x() + 5).arg(label.y() + 3));
    // A move with a modifier is no drag.
    events.clear();
    QTest::mousePress(w, Qt::LeftButton, {}, label);
    QTest::mouseMove(w, label + QPoint(8, 0));
    QMouseEvent shifted(QEvent::MouseMove, QPointF(20 + 9, 110), p->LColor()->mapToGlobal(QPointF(29, 110)),
                        Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(p->LColor(), &shifted);
    QTest::mouseRelease(w, Qt::LeftButton, {}, label + QPoint(8, 0));
    EXPECT_EQ(events.filter("drag").size(), 1);
    // While dragged, a row lets the mouse through to the root.
    events.clear();
    p->dragging(true);
    const QPoint row = p->SBAncho()->mapTo(main, p->SBAncho()->rect().center());
    QTest::mousePress(w, Qt::LeftButton, {}, row);
    QTest::mouseRelease(w, Qt::LeftButton, {}, row);
    EXPECT_EQ(events.filter("begin").size(), 1);
    p->dragging(false);
    events.clear();
    QTest::mousePress(w, Qt::LeftButton, {}, row);
    QTest::mouseRelease(w, Qt::LeftButton, {}, row);
    EXPECT_TRUE(events.isEmpty());
    click(p->button("BOk"));
    EXPECT_EQ(closed, p);
}

TEST(PositionPanel, WithoutAnObjectNothingIsWritten)
{
    DesignerEnvironment env;
    TWNDMaquetador *d = openPanels(env);
    TWNDPosPanel *p = floatingPanel(d);
    auto *photo = shape<TDtpImage>(d->doc.get(), "PHOTO1");
    select(d, photo);
    typeInto(p->SBAncho(), "100");
    // Unbinding writes the pending value to the object still bound, then
    // nothing reaches it.
    p->setshape(nullptr);
    EXPECT_NEAR(photo->DocWidth(), 100, 0.5);
    const int before = undos(d);
    p->ApplyPosPanelValue(p->SBLeft(), 10, true);
    click(p->button("BAddleft"));
    typeInto(p->SBTop(), "5");
    key(p->SBTop(), Qt::Key_Return);
    leave(d);
    EXPECT_FLOAT_EQ(photo->DocLeft(), 330);
    EXPECT_FLOAT_EQ(photo->DocTop(), 40);
    EXPECT_EQ(undos(d), before);
}
