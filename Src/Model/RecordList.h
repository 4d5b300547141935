#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// The records a container owns, in list order, each held by a smart pointer: std::unique_ptr, or
// std::shared_ptr where someone else may keep a record alive after it left the list. Readers get plain
// pointers, which borrow: they stay valid while the record is in the list, and nobody deletes them.
// Taking a record out of the list or destroying the list lets go of it.
template <class T, class THolder = std::unique_ptr<T>> class CRecordList
{
    using Storage = std::vector<THolder>;

  public:
    // Walks the records as plain pointers.
    class Iterator
    {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = T*;

        Iterator() = default;
        explicit Iterator(typename Storage::const_iterator base) : m_base(base) {}

        T* operator*() const { return m_base->get(); }
        T* operator[](difference_type n) const { return m_base[n].get(); }
        Iterator& operator++()
        {
            ++m_base;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++m_base;
            return old;
        }
        Iterator& operator--()
        {
            --m_base;
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator old = *this;
            --m_base;
            return old;
        }
        Iterator& operator+=(difference_type n)
        {
            m_base += n;
            return *this;
        }
        Iterator& operator-=(difference_type n)
        {
            m_base -= n;
            return *this;
        }
        Iterator operator+(difference_type n) const { return Iterator(m_base + n); }
        friend Iterator operator+(difference_type n, const Iterator& it) { return it + n; }
        Iterator operator-(difference_type n) const { return Iterator(m_base - n); }
        difference_type operator-(const Iterator& other) const { return m_base - other.m_base; }
        bool operator==(const Iterator& other) const { return m_base == other.m_base; }
        auto operator<=>(const Iterator& other) const { return m_base <=> other.m_base; }

        typename Storage::const_iterator Base() const { return m_base; }

      private:
        typename Storage::const_iterator m_base{};
    };
    using iterator = Iterator;
    using const_iterator = Iterator;
    using value_type = T*;
    using size_type = std::size_t;

    CRecordList() = default;
    CRecordList(CRecordList&&) noexcept = default;
    CRecordList& operator=(CRecordList&&) noexcept = default;
    // Copying a record list is copying records, which their own copy constructors decide.
    CRecordList(const CRecordList&) = delete;
    CRecordList& operator=(const CRecordList&) = delete;

    Iterator begin() const { return Iterator(m_items.cbegin()); }
    Iterator end() const { return Iterator(m_items.cend()); }
    size_type size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    T* operator[](size_type index) const { return m_items[index].get(); }
    T* front() const { return m_items.front().get(); }
    T* back() const { return m_items.back().get(); }
    void reserve(size_type count) { m_items.reserve(count); }

    // Appends the record and returns it.
    T* Add(THolder record)
    {
        m_items.push_back(std::move(record));
        return m_items.back().get();
    }
    // Appends a new record made from the arguments (none: a default record; a record: a copy of it).
    template <class... TArgs> T* Emplace(TArgs&&... args)
    {
        if constexpr (std::is_same_v<THolder, std::shared_ptr<T>>)
            return Add(std::make_shared<T>(std::forward<TArgs>(args)...));
        else
            return Add(std::make_unique<T>(std::forward<TArgs>(args)...));
    }
    // Lets go of the record at `position`; returns the position after it.
    Iterator erase(Iterator position) { return Iterator(m_items.erase(position.Base())); }
    // Takes the record at `position` out of the list and hands it to the caller.
    THolder Take(Iterator position)
    {
        auto base = m_items.begin() + (position.Base() - m_items.cbegin());
        THolder record = std::move(*base);
        m_items.erase(base);
        return record;
    }
    // Lets go of every record.
    void clear() { m_items.clear(); }
    void swap(CRecordList& other) noexcept { m_items.swap(other.m_items); }

    // The holder of the record at `index`: for a shared list, a share that keeps the record alive.
    const THolder& HolderAt(size_type index) const { return m_items[index]; }

    // Stable sort by a comparison of records (given as const T*).
    template <class TLess> void StableSort(TLess less)
    {
        std::stable_sort(m_items.begin(), m_items.end(),
                         [&less](const THolder& a, const THolder& b) { return less(a.get(), b.get()); });
    }
    // Reorders the list: position k receives the record that was at order[k]; `order` is a permutation
    // of the positions.
    template <class TIndex> void Permute(const std::vector<TIndex>& order)
    {
        Storage reordered;
        reordered.reserve(m_items.size());
        for (TIndex from : order)
            reordered.push_back(std::move(m_items[static_cast<size_type>(from)]));
        m_items.swap(reordered);
    }

  private:
    Storage m_items;
};
