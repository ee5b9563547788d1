/*
 * Keeps one picture per PageLogo value for the whole process, with a lock around each access.
 */
#include "pagelogos.h"

#include <array>
#include <mutex>

namespace {

struct PageLogoStore
{
    std::mutex lock;
    // Indexed by the PageLogo value, which must be below 4; a slot not yet set gives a null image.
    std::array<QImage, 4> pictures;
};

PageLogoStore &pageLogoStore()
{
    static PageLogoStore store;
    return store;
}

} // namespace

void setPageLogo(PageLogo which, const QImage &picture)
{
    PageLogoStore &s = pageLogoStore();
    std::lock_guard guard(s.lock);
    s.pictures[static_cast<size_t>(which)] = picture;
}

QImage pageLogo(PageLogo which)
{
    PageLogoStore &s = pageLogoStore();
    std::lock_guard guard(s.lock);
    return s.pictures[static_cast<size_t>(which)];
}
