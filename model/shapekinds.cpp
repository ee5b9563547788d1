#include "ubasebarcode.h"
#include "ubasecalendar.h"
#include "ubasehtmlmemo.h"
#include "ubaseimage.h"
#include "ubasememo.h"
#include "ubaserectangle.h"
#include "ubaseshape.h"
#include "ubasetable.h"

// Every kind of page object of this library. The factory compares names
// without regard to letter case, so the order does not matter.
QList<TShapeKind> modelShapeKinds()
{
    return {
        TShapeKind::of<TBaseVector>(),   TShapeKind::of<TBaseVectorColorSep>(), TShapeKind::of<TbaseImage>(),
        TShapeKind::of<Tbaseclipart>(),  TShapeKind::of<TBaseBackground>(),     TShapeKind::of<TbaseRectangle>(),
        TShapeKind::of<Tbasebarcode>(),  TShapeKind::of<TbaseMemo>(),           TShapeKind::of<TBasellom>(),
        TShapeKind::of<TbaseCalendar>(), TShapeKind::of<TbaseHtmlMemo>(),       TShapeKind::of<TbaseTable>(),
    };
}
