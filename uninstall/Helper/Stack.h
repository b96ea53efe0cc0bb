#pragma once

#include <QList>

// A last-in, first-out list; the top is the last element.
template <typename Element>
struct Stack {
    QList<Element> myArray;

    void push(const Element& element) { myArray.append(element); }
    qsizetype count() const { return myArray.size(); }
};
