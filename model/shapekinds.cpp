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
QList<ShapeKind> modelShapeKinds()
{
    return {
        ShapeKind::of<TBaseVector>(),   ShapeKind::of<TBaseVectorColorSep>(), ShapeKind::of<TbaseImage>(),
        ShapeKind::of<Tbaseclipart>(),  ShapeKind::of<TBaseBackground>(),     ShapeKind::of<TbaseRectangle>(),
        ShapeKind::of<Tbasebarcode>(),  ShapeKind::of<TbaseMemo>(),           ShapeKind::of<TBasellom>(),
        ShapeKind::of<TbaseCalendar>(), ShapeKind::of<TbaseHtmlMemo>(),       ShapeKind::of<TbaseTable>(),
    };
}
