#pragma once

#include <QImage>

// The class-wide pictures that every page prints: the maker's logo, its
// alternative, the small logo and the job-number logo. The main window sets
// them from the store's logo files; the page objects read them. Any thread.
enum class PageLogo { Logo, LogoAlt, LogoMini, LogoJobnum };

void setPageLogo(PageLogo which, const QImage &picture);
// An empty picture until one is set.
QImage pageLogo(PageLogo which);
