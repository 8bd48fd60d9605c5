// The collections from the caller's side: index rules (out of range throws
// CInvalidArgException*), growth through InsertAt, RemoveAt counts, list positions, maps with
// many keys and stable iteration; text keys made to share one hash; the visiting order of text
// keys, pinned to fixed keys and the same in a fresh process.
#include <afxtempl.h>

#include "mfc_test_support.h"
#include "testing/colliding_names.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Casts each element to DWORD, so that arrays of different number types can be compared with the
// same kind of literal list.
template <typename Array> std::vector<DWORD> Values(const Array &array) {
    std::vector<DWORD> values;
    for (INT_PTR i = 0; i < array.GetSize(); ++i)
        values.push_back(static_cast<DWORD>(array[i]));
    return values;
}

TEST(Arrays, OutOfRangeAccessThrowsInvalidArgument) {
    CStringArray strings;
    strings.Add(L"only");
    // The array holds one element, so 1 is the first index out of range, and RemoveAt(0, 2) starts
    // inside but reaches one past the end. The lambdas share the array by reference; a call that
    // changed it before throwing would show in the checks after the loop.
    const std::pair<const char *, std::function<void()>> misuses[] = {
        {"GetAt(1)", [&] { strings.GetAt(1); }},
        {"GetAt(-1)", [&] { strings.GetAt(-1); }},
        {"SetAt(1)", [&] { strings.SetAt(1, L"x"); }},
        {"operator[](5)", [&] { strings[5]; }},
        {"ElementAt(-2)", [&] { strings.ElementAt(-2); }},
        {"RemoveAt(1)", [&] { strings.RemoveAt(1); }},
        {"RemoveAt(0, 2)", [&] { strings.RemoveAt(0, 2); }},
        {"RemoveAt(0, -1)", [&] { strings.RemoveAt(0, -1); }},
        {"InsertAt(-1)", [&] { strings.InsertAt(-1, L"x"); }},
        {"InsertAt count -1", [&] { strings.InsertAt(0, L"x", -1); }},
        {"SetSize(-1)", [&] { strings.SetSize(-1); }},
        {"SetAtGrow(-1)", [&] { strings.SetAtGrow(-1, L"x"); }},
    };
    for (const auto &misuse : misuses) {
        try {
            misuse.second();
            ADD_FAILURE() << misuse.first << " did not throw";
        } catch (CInvalidArgException *e) {
            // The exception is thrown by pointer, so whoever catches it has to release it with
            // Delete.
            e->Delete();
        }
    }
    // A refused call must leave no trace: neither the size nor the one element may have changed.
    EXPECT_EQ(strings.GetSize(), 1);
    EXPECT_EQ(strings[0], L"only");
}

TEST(Arrays, InsertAtBeyondTheEndGrowsAndRemoveAtTakesCounts) {
    CDWordArray words;
    // Index 3 of an empty array: places 0 to 2 are filled with zeros, then come the two nines,
    // which makes 3 + 2 = 5 elements.
    words.InsertAt(3, 9u, 2);
    EXPECT_EQ(Values(words), (std::vector<DWORD>{0, 0, 0, 9, 9}));
    words.InsertAt(1, 5u);
    EXPECT_EQ(Values(words), (std::vector<DWORD>{0, 5, 0, 0, 9, 9}));
    // Takes out indices 2, 3 and 4, which hold 0, 0 and 9; the last 9 moves down to index 2.
    words.RemoveAt(2, 3);
    EXPECT_EQ(Values(words), (std::vector<DWORD>{0, 5, 9}));
    words.RemoveAt(0);
    EXPECT_EQ(Values(words), (std::vector<DWORD>{5, 9}));
    EXPECT_EQ(words.GetUpperBound(), 1);
    // From size 2, setting index 4 zeroes places 2 and 3 and makes the size 5.
    words.SetAtGrow(4, 1u);
    EXPECT_EQ(Values(words), (std::vector<DWORD>{5, 9, 0, 0, 1}));
    // The second argument is the step by which storage grows, not a size; the array is simply cut
    // to its first two elements.
    words.SetSize(2, 32);
    EXPECT_EQ(Values(words), (std::vector<DWORD>{5, 9}));
    words.FreeExtra();
    words.RemoveAll();
    EXPECT_TRUE(words.IsEmpty());
    // Removing everything also gives up the storage, so no stale data pointer is left to read
    // through.
    EXPECT_EQ(words.GetData(), nullptr);
}

TEST(Arrays, AppendCopyAndInsertArray) {
    CArray<int, int> a;
    a.Add(1);
    a.Add(2);
    CArray<int, int> b;
    b.Add(7);
    // Append answers the index of the first element added, which is the old size, 2. The source is
    // the array itself, so it must add the two elements it had at the start and survive its own
    // storage moving.
    EXPECT_EQ(a.Append(a), 2);
    EXPECT_EQ(Values(a), (std::vector<DWORD>{1, 2, 1, 2}));
    a.InsertAt(1, &b);
    EXPECT_EQ(Values(a), (std::vector<DWORD>{1, 7, 2, 1, 2}));
    // The copy has elements of its own: the 42 written to a[0] afterwards leaves b[0] at 1.
    b.Copy(a);
    EXPECT_EQ(Values(b), Values(a));
    a[0] = 42;
    EXPECT_EQ(a.GetAt(0), 42);
    EXPECT_EQ(b.GetAt(0), 1);

    CPtrArray pointers;
    int x = 0;
    pointers.Add(&x);
    EXPECT_EQ(pointers[0], &x);
    CUIntArray uints;
    uints.SetSize(3);
    EXPECT_EQ(uints.GetCount(), 3);
}

TEST(Arrays, AddOfOwnElementSurvivesGrowth) {
    CStringArray strings;
    strings.Add(L"first \U0001F600");
    // The argument is an element of the very array being grown, so an Add that moves the storage
    // must still have the text when it fills the new place. A hundred rounds make sure that growth
    // happens.
    for (int i = 0; i < 100; ++i)
        strings.Add(strings[0]);
    EXPECT_EQ(strings.GetSize(), 101);
    EXPECT_EQ(strings[100], L"first \U0001F600");
}

// An object with a number to tell instances apart, so the tests can see which pointer a collection
// gave back.
struct Probe : CObject {
    explicit Probe(int v) : value(v) {}
    int value;
};

TEST(Lists, PositionsWalkInsertAndRemove) {
    CStringList list;
    // The position is kept and used again after other elements have come and gone around it; it
    // must go on naming this element.
    POSITION b = list.AddTail(L"b");
    list.AddHead(L"a");
    list.AddTail(L"d");
    list.InsertAfter(b, L"c");
    list.InsertBefore(list.GetHeadPosition(), L"<");
    // With a null position there is nothing to insert after, and the element goes to the tail.
    list.InsertAfter(nullptr, L">");
    std::vector<std::wstring> forward;
    // GetNext answers the element at p and moves p on, to null after the last one, so the loop has
    // no step of its own.
    for (POSITION p = list.GetHeadPosition(); p != nullptr;)
        forward.emplace_back(list.GetNext(p).GetString());
    EXPECT_EQ(forward, (std::vector<std::wstring>{L"<", L"a", L"b", L"c", L"d", L">"}));
    std::vector<std::wstring> backward;
    for (POSITION p = list.GetTailPosition(); p != nullptr;)
        backward.emplace_back(list.GetPrev(p).GetString());
    EXPECT_EQ(backward, (std::vector<std::wstring>{L">", L"d", L"c", L"b", L"a", L"<"}));

    // Indices count from 0 at the head: "<", "a", "b", "c" puts "c" at 3.
    EXPECT_EQ(list.Find(L"c"), list.FindIndex(3));
    EXPECT_EQ(list.Find(L"zz"), nullptr);
    // Six elements have the indices 0 to 5. Unlike the arrays, an index outside them gives null
    // here and does not throw.
    EXPECT_EQ(list.FindIndex(6), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
    list.SetAt(b, L"B");
    list.RemoveAt(list.Find(L"c"));
    EXPECT_EQ(list.RemoveHead(), L"<");
    EXPECT_EQ(list.RemoveTail(), L">");
    EXPECT_EQ(list.GetHead(), L"a");
    EXPECT_EQ(list.GetTail(), L"d");
    EXPECT_EQ(list.GetAt(list.FindIndex(1)), L"B");
    // Of the six, "c", "<" and ">" are gone, which leaves "a", "B" and "d".
    EXPECT_EQ(list.GetCount(), 3);
}

TEST(Lists, FindStartsAfterAPositionAndEmptyListsThrow) {
    // The 10 is the number of nodes allocated at a time; the list starts empty.
    CPtrList pointers(10);
    int a = 0, b = 0;
    POSITION first = pointers.AddTail(&a);
    pointers.AddTail(&b);
    POSITION second = pointers.AddTail(&a);
    EXPECT_EQ(pointers.Find(&a), first);
    // The search begins behind the given position and not on it, so passing the last hit finds the
    // next one, and passing the final hit finds nothing.
    EXPECT_EQ(pointers.Find(&a, first), second);
    EXPECT_EQ(pointers.Find(&a, second), nullptr);
    pointers.RemoveAll();
    EXPECT_TRUE(pointers.IsEmpty());
    EXPECT_THROW(pointers.GetHead(), CInvalidArgException *);
    EXPECT_THROW(pointers.RemoveTail(), CInvalidArgException *);
    EXPECT_THROW(pointers.GetAt(nullptr), CInvalidArgException *);

    CObList objects;
    Probe one(1), two(2);
    objects.AddTail(&one);
    objects.AddHead(&two);
    CObList copy;
    // Given a list, AddTail and AddHead add its elements, not the list as one object. AddHead
    // keeps their order, so the copy reads two, one, two, one: its head holds 2 and its tail 1.
    copy.AddTail(&objects);
    copy.AddHead(&objects);
    EXPECT_EQ(copy.GetCount(), 4);
    EXPECT_EQ(static_cast<Probe *>(copy.GetHead())->value, 2);
    EXPECT_EQ(static_cast<Probe *>(copy.GetTail())->value, 1);

    CTypedPtrList<CObList, Probe *> typed;
    typed.AddTail(&one);
    EXPECT_EQ(typed.GetHead()->value, 1);
}

TEST(Maps, ManyKeysLookupRemoveAndStableIteration) {
    CMapStringToString map(10);
    for (int i = 0; i < 5000; ++i) {
        // The keys hold a letter outside ASCII and a character beyond the 16-bit range, so hashing
        // and comparing have to deal with the whole text.
        CString key;
        key.Format(L"k\u00E9y-%d-\U0001F600", i);
        map.SetAt(key, CString(L"v") + key);
    }
    EXPECT_EQ(map.GetCount(), 5000);
    CString value;
    EXPECT_TRUE(map.Lookup(L"k\u00E9y-4321-\U0001F600", value));
    EXPECT_EQ(value, L"vk\u00E9y-4321-\U0001F600");
    EXPECT_FALSE(map.Lookup(L"K\u00C9Y-4321-\U0001F600", value)); // keys are case-sensitive
    EXPECT_TRUE(map.RemoveKey(L"k\u00E9y-0-\U0001F600"));
    EXPECT_FALSE(map.RemoveKey(L"k\u00E9y-0-\U0001F600"));
    // The key is already there, so operator[] reaches the existing pair and the count stays at
    // 4,999.
    map[L"k\u00E9y-1-\U0001F600"] = L"changed";
    EXPECT_EQ(map.GetCount(), 4999);

    // Two walks over an unchanged map must agree. The set made from the first one shows that no
    // key was visited twice.
    auto walk = [&map] {
        std::vector<std::wstring> keys;
        CString key, item;
        for (POSITION p = map.GetStartPosition(); p != nullptr;) {
            map.GetNextAssoc(p, key, item);
            keys.emplace_back(key.GetString());
        }
        return keys;
    };
    std::vector<std::wstring> first = walk();
    EXPECT_EQ(first.size(), 4999u);
    EXPECT_EQ(std::set<std::wstring>(first.begin(), first.end()).size(), 4999u);
    EXPECT_EQ(walk(), first);

    // PLookup points at the map's own pair, so the result has to be read before RemoveAll destroys
    // it.
    const CMapStringToString::CPair *pair = map.PLookup(L"k\u00E9y-1-\U0001F600");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->value, L"changed");
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
}

// A text key as a map is handed it, counting how often the map compares it with a stored key.
struct CountedName {
    // Not explicit, so that plain text converts where a key is expected. Only the pointer is kept:
    // the text must outlive the CountedName.
    CountedName(const wchar_t *name) : text(name) {}
    // Points into the string's own buffer and is good only while that string lives unchanged.
    CountedName(const CString &name) : text(name.GetString()) {}
    // Lets a CString key be made from a CountedName when a new pair is stored.
    operator const wchar_t *() const { return text; }
    const wchar_t *text;
};
long countedNameComparisons = 0;
// Found through CountedName's namespace when the map's template compares a stored key with the one
// asked for. Comparing with name.text, a plain pointer, uses CString's own operator and so does
// not come back here.
BOOL operator==(const CString &stored, const CountedName &name) {
    ++countedNameComparisons;
    return stored == name.text;
}

} // namespace

// Hashes the characters and not the address, so equal texts at different places get the same hash.
// It stands outside the unnamed namespace because a specialization belongs with its template, and
// before the first map that uses it.
template <> inline UINT AFXAPI HashKey<CountedName>(CountedName key) {
    return lumarc::mfc::HashText(key.text);
}

namespace {

// Whoever writes a map's text keys (a packet's field names) can make them share one HashKey; a
// map that compared every key of a chain would cost the square of their number.
TEST(Maps, TextKeysMadeToShareOneHashAreFoundWithoutComparingEachOther) {
    const std::vector<std::wstring> names = lumarc::testing::NamesWithOneHash(2048);
    std::set<UINT> hashes;
    for (const std::wstring &name : names)
        hashes.insert(HashKey<LPCWSTR>(name.c_str()));
    // The rest of the test means something only if the names truly collide and are all different,
    // so either failing ends it here.
    ASSERT_EQ(hashes.size(), 1u);
    ASSERT_EQ(std::set<std::wstring>(names.begin(), names.end()).size(), names.size());

    CMap<CString, CountedName, int, int> map;
    // The counter is shared by the whole process; from here on it counts this map alone.
    countedNameComparisons = 0;
    for (size_t i = 0; i < names.size(); ++i)
        map[CountedName{names[i].c_str()}] = static_cast<int>(i);
    // Removes the names with even indices, 1,024 of them, out of the middle of the chains as well
    // as from their ends.
    for (size_t i = 0; i < names.size(); i += 2)
        EXPECT_TRUE(map.RemoveKey(CountedName{names[i].c_str()})) << i;
    size_t wrong = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        int value = -1;
        const bool found = map.Lookup(CountedName{names[i].c_str()}, value) != FALSE;
        // Odd indices must be found with their own number, even ones not at all: 4 is wrong if
        // found, 5 is wrong if missing or if its value is not 5. Each name adds at most one.
        wrong += found != (i % 2 == 1) || (found && value != static_cast<int>(i));
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(map.GetCount(), static_cast<INT_PTR>(names.size() / 2));
    std::set<std::wstring> visited;
    for (POSITION p = map.GetStartPosition(); p != nullptr;) {
        CString key;
        int value = 0;
        map.GetNextAssoc(p, key, value);
        visited.insert(key.GetString());
    }
    std::set<std::wstring> kept;
    for (size_t i = 1; i < names.size(); i += 2)
        kept.insert(names[i]);
    EXPECT_EQ(visited, kept);
    // 2,048 additions, 1,024 removals and 2,048 lookups: about one comparison for each key
    // found, none for a key missing.
    EXPECT_LE(countedNameComparisons, static_cast<long>(2 * names.size()));
}

TEST(Maps, PointerWordAndTemplateKeys) {
    CMapPtrToPtr pointers(5);
    int slots[100];
    // Maps each address to its mirror image in the array: slot 10 leads to slot 99 - 10 = 89.
    for (int &slot : slots)
        pointers.SetAt(&slot, &slots[99 - (&slot - slots)]);
    void *found = nullptr;
    EXPECT_TRUE(pointers.Lookup(&slots[10], found));
    EXPECT_EQ(found, &slots[89]);
    // Null is looked up like any other key, and it was never added.
    EXPECT_FALSE(pointers.Lookup(nullptr, found));

    CMapWordToPtr words;
    words[7] = &slots[0];
    EXPECT_TRUE(words.Lookup(7, found));
    EXPECT_EQ(found, &slots[0]);

    CMap<CString, LPCWSTR, CString, CString> texts(10);
    texts.SetAt(L"\u00E9", L"e-acute");
    CString text;
    EXPECT_TRUE(texts.Lookup(L"\u00E9", text));
    EXPECT_EQ(text, L"e-acute");

    CMap<int, int, double, double> numbers;
    // The number of buckets has to be chosen while the map is still empty.
    numbers.InitHashTable(101);
    for (int i = -50; i < 50; ++i)
        numbers[i] = i / 2.0;
    double number = 0;
    // The divisor 2.0 keeps the fraction, so -7 gives -3.5, and the negative key must hash to a
    // valid bucket.
    EXPECT_TRUE(numbers.Lookup(-7, number));
    EXPECT_DOUBLE_EQ(number, -3.5);
    EXPECT_EQ(numbers.GetHashTableSize(), 101u);

    CMapStringToOb objects;
    Probe probe(5);
    objects.SetAt(L"p", &probe);
    CObject *object = nullptr;
    EXPECT_TRUE(objects.Lookup(L"p", object));
    EXPECT_EQ(object, &probe);

    // The wrapper does the cast from void *, so Lookup fills a Probe * directly.
    CTypedPtrMap<CMapStringToPtr, CString, Probe *> typed;
    typed.SetAt(L"probe", &probe);
    Probe *typedFound = nullptr;
    EXPECT_TRUE(typed.Lookup(L"probe", typedFound));
    EXPECT_EQ(typedFound->value, 5);
}

// Twenty field names, added in this order, and the order every map of text keys visits them in:
// their HashKey's (FNV-1a of the code points) over the first table's 17 buckets, bucket by bucket
// and the newest of a bucket first (worked out apart from the map, in Python), the same in every
// process and build. A map's archive, and the order in which filters and batch changes take
// their fields, follow it; a map visiting along its keyed chains would visit in another order in
// every process.
const std::vector<std::wstring> kTwentyFieldNames = {
    L"id",          L"headline",   L"description", L"severity",  L"priority",
    L"owner",       L"customer",   L"related",     L"responses", L"attachments",
    L"due_date",    L"resolution", L"platform",    L"State",     L"submitter",
    L"submit_date", L"history",    L"problem",     L"dbid",      L"is_active"};
// A change to the hash, to the first table's size or to the place a new pair takes in its bucket
// shows here as another order.
const std::vector<std::wstring> kTwentyFieldNamesVisited = {
    L"related",     L"priority",    L"headline",    L"State",    L"platform",
    L"customer",    L"description", L"dbid",        L"severity", L"owner",
    L"submit_date", L"resolution",  L"attachments", L"history",  L"responses",
    L"is_active",   L"problem",     L"submitter",   L"due_date", L"id"};

// Where the case below, run as a fresh process by the one after it, writes the order it saw.
constexpr char kVisitedOrderFile[] = "MFCTEST_VISITED_ORDER_FILE";

// The keys of `map` in the order it visits them.
template <class Map> std::vector<std::wstring> VisitedKeys(const Map &map) {
    std::vector<std::wstring> keys;
    for (POSITION p = map.GetStartPosition(); p != nullptr;) {
        CString key;
        // GetNextAssoc fills a variable of the map's own value type, so that type is taken from
        // its pair: CString, void *, CObject * or int for the maps below.
        std::decay_t<decltype(std::declval<typename Map::CPair>().value)> value{};
        map.GetNextAssoc(p, key, value);
        keys.emplace_back(key.GetString());
    }
    return keys;
}

TEST(MapOrder, TextKeysAreVisitedInTheOrderTheirHashGives) {
    CMapStringToString strings;
    CMapStringToPtr pointers;
    CMapStringToOb objects;
    CMap<CString, LPCWSTR, int, int> numbers;
    // All four maps take the names in the same order, because the order within one bucket depends
    // on which name came last.
    for (const std::wstring &name : kTwentyFieldNames) {
        strings[name.c_str()] = L"v";
        pointers[name.c_str()] = nullptr;
        objects[name.c_str()] = nullptr;
        numbers[name.c_str()] = 1;
    }
    const std::vector<std::wstring> visited = VisitedKeys(strings);
    EXPECT_EQ(visited, kTwentyFieldNamesVisited);
    EXPECT_EQ(VisitedKeys(pointers), kTwentyFieldNamesVisited);
    EXPECT_EQ(VisitedKeys(objects), kTwentyFieldNamesVisited);
    EXPECT_EQ(VisitedKeys(numbers), kTwentyFieldNamesVisited);
    // The variable is set by the next test for its child process; without it, nothing is written.
    if (const char *file = std::getenv(kVisitedOrderFile)) {
        std::string lines;
        for (const std::wstring &key : visited)
            lines += lumarc::text::ToUtf8(key) + "\n";
        lumarc::testing::WriteFile(file, lines);
    }
}

// A process of its own has another secret for the keyed hash: the order must not follow it.
TEST(MapOrder, AFreshProcessVisitsTextKeysInTheSameOrder) {
    const std::string file = lumarc::testing::MakeScratchDir("order") + "/visited";
    // Starts this same executable again, limited to the test above, and passes the path for the
    // result in the environment.
    lumarc::testing::ProcessResult child = lumarc::testing::RunProcess(
        {std::filesystem::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=MapOrder.TextKeysAreVisitedInTheOrderTheirHashGives"},
        "", {std::string(kVisitedOrderFile) + "=" + file});
    // The child also checks the pinned order itself, so a difference there already makes its exit
    // status nonzero.
    EXPECT_EQ(child.status, 0) << child.out << child.err;

    // The order is worked out again in this process, so the two processes are compared directly
    // and not only through the pinned list.
    CMapStringToString map;
    for (const std::wstring &name : kTwentyFieldNames)
        map[name.c_str()] = L"v";
    std::string expected;
    for (const std::wstring &key : VisitedKeys(map))
        expected += lumarc::text::ToUtf8(key) + "\n";
    EXPECT_EQ(lumarc::testing::ReadFile(file), expected);
}

TEST(Collections, NamedClassesAreRunTimeClassesWithCObjectAsBase) {
    CStringArray strings;
    CMapStringToString map;
    EXPECT_TRUE(strings.IsKindOf(RUNTIME_CLASS(CStringArray)));
    EXPECT_TRUE(strings.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(strings.IsKindOf(RUNTIME_CLASS(CObArray)));
    EXPECT_STREQ(map.GetRuntimeClass()->m_lpszClassName, "CMapStringToString");
    EXPECT_TRUE(strings.IsSerializable());
    CPtrList pointers;
    // Addresses mean nothing once read back from an archive, so the list of raw pointers does not
    // offer serialization as the string array does.
    EXPECT_FALSE(pointers.IsSerializable());
}

} // namespace
