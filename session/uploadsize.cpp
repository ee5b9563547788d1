/*
 * Scales a configured size by the page's longer side, from a basis that one thread publishes and
 * others copy under a mutex.
 */
#include "uploadsize.h"

#include "exceptions.h"
#include "rounding.h"

#include <algorithm>

int uploadSizeFrom(const UploadSizeBasis &basis)
{
    if (!basis.error.isEmpty())
        throw Exception(basis.error);
    // No divisor: the smallest size there is.
    if (basis.uploadsize2 == 0)
        return 1000;
    // A 300 x 200 page gives 30; with uploadsize 3000 and uploadsize2 20 the result is 4500.
    const double side = std::max(basis.pageWidth / 10.0, basis.pageHeight / 10.0);
    const int size = roundHalfEvenInt(basis.uploadsize * (side / basis.uploadsize2));
    return std::max(size, 1000);
}

void UploadSizeSnapshot::publish(const UploadSizeBasis &basis)
{
    std::lock_guard lock(m_mutex);
    m_basis = basis;
}

UploadSizeBasis UploadSizeSnapshot::basis() const
{
    std::lock_guard lock(m_mutex);
    return m_basis;
}

int UploadSizeSnapshot::size() const
{
    return uploadSizeFrom(basis());
}
