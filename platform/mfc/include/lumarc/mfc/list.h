// The doubly linked list behind CList and the named lists (CPtrList, CObList, CStringList).
// A POSITION is the address of a node; it stays valid until that node is removed. A null
// POSITION or an empty list where an element is needed throws CInvalidArgException*.
#pragma once

#include "lumarc/mfc/collection_helpers.h"

namespace lumarc::mfc {

// Stores copies of its elements in separately allocated nodes that the list owns, linked both
// ways. Insertions all end in Link and removals in Unlink, the only two places that change head_,
// tail_ and count_, so the three stay in step. Callers hold positions, which are node addresses in
// disguise; FromPosition turns them back and rejects the two values that name no node. A position
// must come from this list and its node must still exist, since neither is checked.
template <class TYPE, class ARG_TYPE = const TYPE &> class ListBase : public CObject {
public:
    // The block size is accepted for compatibility; nodes are allocated one by one.
    explicit ListBase(INT_PTR blockSize = 10) { (void)blockSize; }
    // Frees the nodes and destroys the elements in them. Where TYPE is a raw pointer, the object
    // it points to is left alone and stays the caller's to free.
    ~ListBase() override { RemoveAll(); }

    INT_PTR GetCount() const { return count_; }
    INT_PTR GetSize() const { return count_; }
    BOOL IsEmpty() const { return count_ == 0; }

    // The reference points into the node, so it ends when that element is removed.
    TYPE &GetHead() { return Existing(head_)->data; }
    const TYPE &GetHead() const { return Existing(head_)->data; }
    TYPE &GetTail() { return Existing(tail_)->data; }
    const TYPE &GetTail() const { return Existing(tail_)->data; }

    TYPE RemoveHead() {
        Node *node = Existing(head_);
        // Copied out first, because Unlink deletes the node that holds the element.
        TYPE value = node->data;
        Unlink(node);
        return value;
    }
    TYPE RemoveTail() {
        Node *node = Existing(tail_);
        TYPE value = node->data;
        Unlink(node);
        return value;
    }

    // The node is built before Link runs, so an element copy that throws leaves the list
    // unchanged.
    POSITION AddHead(ARG_TYPE newElement) { return Link(new Node(newElement), nullptr, head_); }
    POSITION AddTail(ARG_TYPE newElement) { return Link(new Node(newElement), tail_, nullptr); }
    void AddHead(ListBase *newList) {
        if (newList == nullptr)
            AfxThrowInvalidArgException();
        // The copy lets a list be added to itself; walking the live list while its head grows
        // would never end. The backward walk keeps the order: [1, 2] put before [3] adds 2, then
        // 1, giving [1, 2, 3].
        ListBase copy;
        copy.AddTail(newList);
        for (Node *node = copy.tail_; node != nullptr; node = node->prev)
            AddHead(node->data);
    }
    void AddTail(ListBase *newList) {
        if (newList == nullptr)
            AfxThrowInvalidArgException();
        // Remembers the tail before anything is added, so a list appended to itself stops there:
        // [1, 2] becomes [1, 2, 1, 2].
        Node *last = newList->tail_;
        for (Node *node = newList->head_; node != nullptr; node = node->next) {
            AddTail(node->data);
            if (node == last)
                break;
        }
    }
    void RemoveAll() {
        // Unlink moves head_ on to the next node each time, which is what ends the loop.
        while (head_ != nullptr)
            Unlink(head_);
    }

    POSITION GetHeadPosition() const { return ToPosition(head_); }
    POSITION GetTailPosition() const { return ToPosition(tail_); }
    TYPE &GetNext(POSITION &position) {
        Node *node = FromPosition(position);
        // Advances before returning, so the caller gets the element it was at, and position turns
        // null after the last one. A caller that kept the old position can then remove that node
        // and go on walking.
        position = ToPosition(node->next);
        return node->data;
    }
    const TYPE &GetNext(POSITION &position) const {
        Node *node = FromPosition(position);
        position = ToPosition(node->next);
        return node->data;
    }
    TYPE &GetPrev(POSITION &position) {
        Node *node = FromPosition(position);
        position = ToPosition(node->prev);
        return node->data;
    }
    const TYPE &GetPrev(POSITION &position) const {
        Node *node = FromPosition(position);
        position = ToPosition(node->prev);
        return node->data;
    }
    TYPE &GetAt(POSITION position) { return FromPosition(position)->data; }
    const TYPE &GetAt(POSITION position) const { return FromPosition(position)->data; }
    void SetAt(POSITION position, ARG_TYPE newElement) {
        FromPosition(position)->data = newElement;
    }
    void RemoveAt(POSITION position) { Unlink(FromPosition(position)); }
    // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement) {
        if (position == nullptr)
            return AddHead(newElement);
        Node *next = FromPosition(position);
        // When next is the head, its prev is null and Link makes the new node the head.
        return Link(new Node(newElement), next->prev, next);
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement) {
        if (position == nullptr)
            return AddTail(newElement);
        Node *prev = FromPosition(position);
        return Link(new Node(newElement), prev, prev->next);
    }

    // The first match after `startAfter` (null: from the head), or NULL.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const {
        // The node at startAfter is not tested itself, so passing back each match finds the
        // following one. Stop on a null result, as passing that back starts again from the head.
        Node *node = startAfter == nullptr ? head_ : FromPosition(startAfter)->next;
        for (; node != nullptr; node = node->next) {
            if (CompareElements<TYPE>(&node->data, &searchValue))
                return ToPosition(node);
        }
        return nullptr;
    }
    // The position of the zero-based index, or NULL when out of range.
    POSITION FindIndex(INT_PTR index) const {
        if (index < 0 || index >= count_)
            return nullptr;
        // Walks from the head, so the cost grows with the index.
        Node *node = head_;
        while (index-- > 0)
            node = node->next;
        return ToPosition(node);
    }

    void Serialize(CArchive &archive) override {
        if (archive.IsStoring()) {
            archive.WriteCount(static_cast<DWORD_PTR>(count_));
            for (Node *node = head_; node != nullptr; node = node->next)
                SerializeElements<TYPE>(archive, &node->data, 1);
            return;
        }
        // Loaded elements are appended in stored order after those already present; nothing is
        // cleared first.
        for (DWORD_PTR count = archive.ReadCount(); count > 0; --count) {
            TYPE value{};
            SerializeElements<TYPE>(archive, &value, 1);
            AddTail(value);
        }
    }

private:
    struct Node {
        explicit Node(ARG_TYPE value) : data(value) {}
        Node *next = nullptr;
        Node *prev = nullptr;
        TYPE data;
    };

    static POSITION ToPosition(Node *node) { return reinterpret_cast<POSITION>(node); }
    static Node *FromPosition(POSITION position) {
        if (position == nullptr || position == BEFORE_START_POSITION)
            AfxThrowInvalidArgException();
        return reinterpret_cast<Node *>(position);
    }
    static Node *Existing(Node *node) {
        if (node == nullptr)
            AfxThrowInvalidArgException();
        return node;
    }
    // prev and next must be adjacent in the list, with null standing for an end. Putting B between
    // A and C sets A's next and C's prev; in an empty list both are null, so head_ and tail_ both
    // take the node.
    POSITION Link(Node *node, Node *prev, Node *next) {
        node->prev = prev;
        node->next = next;
        (prev != nullptr ? prev->next : head_) = node;
        (next != nullptr ? next->prev : tail_) = node;
        ++count_;
        return ToPosition(node);
    }
    // A missing neighbour means the node was at that end, so head_ or tail_ is moved instead;
    // removing a sole node makes both null. The delete comes last because the relinking reads the
    // node.
    void Unlink(Node *node) {
        (node->prev != nullptr ? node->prev->next : head_) = node->next;
        (node->next != nullptr ? node->next->prev : tail_) = node->prev;
        --count_;
        delete node;
    }

    // Both ends are null exactly when count_ is 0.
    Node *head_ = nullptr;
    Node *tail_ = nullptr;
    INT_PTR count_ = 0;
};

} // namespace lumarc::mfc
