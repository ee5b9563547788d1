// One drag over the page: its undo step and the document's undo switch,
// whatever order the scene tells the objects it enters and leaves.
#include "udtppage.h"

#include "udtpdocument.h"

TDtpPage::DragStart TDtpPage::dragPreviewStarts(TDtpShape *o, std::function<void()> takeBack)
{
    if (!fdrag) {
        DragLife life;
        // Through the object's own event, which the page answers.
        life.start.undoid = o->OnPreChange ? o->OnPreChange(o) : AddUndoAndLock();
        life.start.undos = parent ? parent->UndosEnabled() : true;
        if (parent)
            parent->setUndosEnabled(false);
        beginPreview();
        fdrag = std::move(life);
    }
    // Listed before the others go back, so that their going does not end
    // the drag.
    std::vector<DragPreview> others;
    bool listed = false;
    for (DragPreview &p : fdrag->previews) {
        if (p.shape.get() == o) {
            p.takeBack = takeBack;
            listed = true;
        } else {
            others.push_back(p);
        }
    }
    if (!listed)
        fdrag->previews.push_back({o, std::move(takeBack)});
    for (DragPreview &p : others)
        if (p.shape.get() && p.takeBack)
            p.takeBack();
    if (fdrag)
        std::erase_if(fdrag->previews, [o](const DragPreview &p) { return p.shape.get() != o; });
    return fdrag ? fdrag->start : DragStart{};
}

void TDtpPage::dragPreviewEnded(TDtpShape *o)
{
    if (!fdrag)
        return;
    std::erase_if(fdrag->previews, [o](const DragPreview &p) { return !p.shape.get() || p.shape.get() == o; });
    if (fdrag->previews.empty())
        endDrag(false, o);
}

void TDtpPage::dragDropped(TDtpShape *o)
{
    if (!fdrag)
        return;
    bool shown = false;
    std::vector<DragPreview> others;
    for (const DragPreview &p : fdrag->previews) {
        if (p.shape.get() == o)
            shown = true;
        else if (p.shape.get())
            others.push_back(p);
    }
    if (!shown) {
        // Nothing of this drop is kept: every preview goes, and so the drag.
        for (DragPreview &p : others)
            if (p.takeBack)
                p.takeBack();
        if (fdrag)
            endDrag(false, o);
        return;
    }
    // Only o's preview stays listed, so the others' going does not end the
    // drag half-way.
    std::erase_if(fdrag->previews, [o](const DragPreview &p) { return p.shape.get() != o; });
    for (DragPreview &p : others)
        if (p.takeBack)
            p.takeBack();
    if (fdrag)
        endDrag(true, o);
}

void TDtpPage::endDrag(bool kept, TDtpShape *by)
{
    const DragLife life = std::move(*fdrag);
    fdrag.reset();
    // Given up: the step goes before the preview mode ends, so that the
    // removal counts the page's change down again.
    if (!kept) {
        if (by && by->OnCancelPreChange)
            by->OnCancelPreChange(life.start.undoid);
        else
            CancelUndoAndUnLock(life.start.undoid);
    }
    if (parent)
        parent->setUndosEnabled(life.start.undos);
    endPreview();
}
