/*
 * Keeps each element on the heap behind a unique_ptr in a vector, so the list deletes its
 * elements, and a reference to one stays valid while others are added or removed. Indexing yields
 * the element itself, whereas iteration yields the unique_ptr.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace Ostrel::Product
{
// An ordered list that owns its elements.
template <class T> class CListBase
{
  public:
    using Items = std::vector<std::unique_ptr<T>>;

    CListBase() = default;
    CListBase(const CListBase&) = delete;
    CListBase& operator=(const CListBase&) = delete;
    virtual ~CListBase() = default;

    void Append(std::unique_ptr<T> item) { m_items.push_back(std::move(item)); }
    void InsertAt(size_t index, std::unique_ptr<T> item)
    {
        // An index past the end is clamped: with 3 items, index 10 appends.
        m_items.insert(m_items.begin() + std::min(index, m_items.size()), std::move(item));
    }
    // Deletes the element and closes the gap.
    void RemoveAt(size_t index) { m_items.erase(m_items.begin() + index); }
    void Clear() { m_items.clear(); }

    size_t GetCount() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    // There is no range or null check: the index must be below GetCount and the item must not be
    // null.
    T& operator[](size_t index) { return *m_items[index]; }
    const T& operator[](size_t index) const { return *m_items[index]; }

    typename Items::iterator begin() { return m_items.begin(); }
    typename Items::iterator end() { return m_items.end(); }
    typename Items::const_iterator begin() const { return m_items.begin(); }
    typename Items::const_iterator end() const { return m_items.end(); }

  protected:
    Items m_items;
};
} // namespace Ostrel::Product
