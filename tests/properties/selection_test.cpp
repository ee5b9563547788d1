// The crop rectangle control: dragged by its inside or by one of its eight
// grips, in free or proportional mode, telling every move and the end.
#include "uselection.h"

#include "windowtest.h"

#include <QTest>
#include <QWindow>

namespace {

struct Stage
{
    Stage()
    {
        host.resize(300, 240);
        sel = new TSelection(&host);
        sel->SetBounds(50, 40, 120, 80);
        sel->OnTrack = [this](TObject *) { ++tracks; };
        sel->OnChange = [this](TObject *) { ++changes; };
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // A drag with the left button on the shown window, in steps.
    void drag(QPointF from, QPointF to)
    {
        QWindow *w = host.windowHandle();
        QTest::mousePress(w, Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(w, (from + (to - from) * i / 4).toPoint());
        QTest::mouseRelease(w, Qt::LeftButton, {}, to.toPoint());
        QCoreApplication::processEvents();
    }
    QWidget host;
    TSelection *sel = nullptr;
    int tracks = 0, changes = 0;
};

} // namespace

TEST(Selection, GripsMoveTheirSidesAndTheInsideMovesTheWhole)
{
    struct Case
    {
        int grip; // -1 inside
        QPointF by;
        QRectF expected;
    } cases[] = {
        {-1, {20, 10}, {70, 50, 120, 80}},  {0, {-10, -10}, {40, 30, 130, 90}}, {1, {0, -20}, {50, 20, 120, 100}},
        {2, {10, -10}, {50, 30, 130, 90}},  {3, {30, 0}, {50, 40, 150, 80}},    {4, {10, 20}, {50, 40, 130, 100}},
        {5, {0, 20}, {50, 40, 120, 100}},   {6, {-10, 10}, {40, 40, 130, 90}},  {7, {-20, 0}, {30, 40, 140, 80}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grip);
        Stage s;
        const QPointF from = c.grip < 0 ? QPointF(110, 80) : s.sel->gripCentre(c.grip);
        EXPECT_EQ(s.sel->gripAt(from - s.sel->pos()), c.grip);
        s.drag(from, from + c.by);
        EXPECT_EQ(s.sel->Bounds(), c.expected);
        EXPECT_GE(s.tracks, 1);
        EXPECT_EQ(s.changes, 1);
    }
    // A press outside the rectangle or a click that moves nothing tells
    // nothing.
    Stage s;
    s.drag(QPointF(5, 5), QPointF(30, 30));
    s.drag(QPointF(110, 80), QPointF(110, 80));
    EXPECT_EQ(s.sel->Bounds(), QRectF(50, 40, 120, 80));
    EXPECT_EQ(s.changes, 0);
}

TEST(Selection, ProportionalGripsKeepTheShapeAndSizesStayAboveTheMinimum)
{
    Stage s;
    s.sel->Proportional = true;
    s.drag(s.sel->gripCentre(4), s.sel->gripCentre(4) + QPointF(30, 0));
    EXPECT_NEAR(s.sel->Width() / s.sel->Height(), 1.5, 0.01);
    EXPECT_NEAR(s.sel->Width(), 150, 0.5);
    s.drag(s.sel->gripCentre(5), s.sel->gripCentre(5) + QPointF(0, -40));
    EXPECT_NEAR(s.sel->Width() / s.sel->Height(), 1.5, 0.01);
    Stage free;
    free.drag(free.sel->gripCentre(3), free.sel->gripCentre(3) + QPointF(-500, 0));
    EXPECT_GE(free.sel->Width(), free.sel->MinSize);
    WindowTestEnvironment::screenshot(&free.host, "free");
}
