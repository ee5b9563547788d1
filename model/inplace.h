#pragma once

// A member record kept inside its owner rather than on the heap, reached
// like the owning pointer it stands for: a project holds thousands of page
// objects and each record allocated on its own is a cost paid on every read.
// Neither copied nor moved, as its owner's pointer was not copied.
template<class T>
class InPlace
{
public:
    InPlace() = default;
    InPlace(const InPlace &) = delete;
    InPlace &operator=(const InPlace &) = delete;

    T *operator->() { return &value; }
    const T *operator->() const { return &value; }
    T &operator*() { return value; }
    const T &operator*() const { return value; }
    T *get() { return &value; }
    const T *get() const { return &value; }
    // Always there, as the pointer always was.
    explicit operator bool() const { return true; }

private:
    T value;
};
