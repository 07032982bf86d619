/*
 * The string arrays and the proxy list driven by a program read from the
 * input, beside a plain model of what they should hold. Each step is one
 * byte of operation and a few bytes of argument; sizes stay small, except
 * for requests so large that they must be refused without any memory taken.
 */
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "Common/ProxyList.h"
#include "FuzzCheck.h"

namespace {

struct Reader {
    const uint8_t* at;
    size_t left;
    uint32_t Byte()
    {
        if (!left)
            return 0;
        left--;
        return *at++;
    }
    uint32_t Small() /* 0..4095 */ { return (Byte() << 8 | Byte()) & 0xfff; }
    /* A text of up to 31 bytes, or null. */
    bool Text(std::string* text)
    {
        const uint32_t length = Byte();
        if (length & 0x80)
            return false;
        text->clear();
        for (uint32_t i = 0; i < (length & 31) && left; i++)
            text->push_back(static_cast<char>(1 + Byte() % 255));
        return true;
    }
};

struct Model {
    bool present;
    std::string text;
};

void CheckList(const ProxyList& list, const std::vector<Model>& hosts,
               const std::vector<Model>& ports)
{
    FUZZ_CHECK(list.count == hosts.size() && list.count <= list.hostsCapacity &&
               list.count <= list.portsCapacity);
    for (uint32_t i = 0; i < list.count; i++) {
        FUZZ_CHECK((list.hosts[i] != nullptr) == hosts[i].present);
        FUZZ_CHECK((list.ports[i] != nullptr) == ports[i].present);
        if (hosts[i].present)
            FUZZ_CHECK(hosts[i].text == list.hosts[i]);
        if (ports[i].present)
            FUZZ_CHECK(ports[i].text == list.ports[i]);
    }
}

/* ReserveStringList over a byte array: what it kept and what it zeroed. */
void Reserve(Reader* in, std::vector<uint8_t>* model, void** array, uint32_t* capacity,
             uint32_t elementSize)
{
    const bool huge = in->Byte() & 1;
    /* More than 2^31 always needs a capacity of 2^32 elements or more. */
    const uint32_t toAdd = huge ? 0x80000001u + in->Small() : in->Small();
    const uint32_t inUse = in->Small();
    const uint32_t oldCapacity = *capacity;
    void* oldArray = *array;
    const int ok = ReserveStringList(toAdd, inUse, elementSize, array, capacity);
    if (huge) {
        FUZZ_CHECK(!ok && *array == oldArray && *capacity == oldCapacity);
        return;
    }
    if (!ok) {
        FUZZ_CHECK(*array == oldArray && *capacity == oldCapacity);
        return;
    }
    FUZZ_CHECK(uint64_t(*capacity) >= uint64_t(inUse) + toAdd && *capacity >= oldCapacity);
    if (*capacity == oldCapacity) {
        FUZZ_CHECK(*array == oldArray);
        return;
    }
    /* The old contents up to inUse elements are kept; the rest is zero. */
    const size_t kept =
        static_cast<size_t>(inUse < oldCapacity ? inUse : oldCapacity) * elementSize;
    const uint8_t* bytes = static_cast<const uint8_t*>(*array);
    if (kept)
        FUZZ_CHECK(memcmp(bytes, model->data(), kept) == 0);
    for (size_t i = kept; i < static_cast<size_t>(*capacity) * elementSize; i++)
        FUZZ_CHECK(bytes[i] == 0);
    model->assign(bytes, bytes + static_cast<size_t>(*capacity) * elementSize);
    /* Fresh contents for the next growth to keep. */
    for (size_t i = 0; i < model->size(); i++)
        (*model)[i] = static_cast<uint8_t>(i * 7 + 1);
    memcpy(*array, model->data(), model->size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    Reader in = {input, size};
    ProxyList list = {0, nullptr, 0, nullptr, 0};
    std::vector<Model> hosts, ports;
    char** strings = nullptr; /* a sparse string array set by index */
    uint32_t stringsCapacity = 0;
    std::vector<Model> stringsModel;
    void* bytes = nullptr;
    uint32_t bytesCapacity = 0;
    std::vector<uint8_t> bytesModel;
    const uint32_t elementSize = 1 + in.Byte() % 24;

    while (in.left) {
        switch (in.Byte() % 4) {
        case 0: {
            Model host, port;
            host.present = in.Text(&host.text);
            port.present = in.Text(&port.text);
            FUZZ_CHECK(AppendProxyEntry(&list, host.present ? host.text.c_str() : nullptr,
                                        port.present ? port.text.c_str() : nullptr));
            hosts.push_back(host);
            ports.push_back(port);
            CheckList(list, hosts, ports);
            break;
        }
        case 1: {
            const uint32_t index = in.Small();
            Model entry;
            entry.present = in.Text(&entry.text);
            /* Each index is set once by its owner; free what stood there. */
            if (index < stringsModel.size() && stringsModel[index].present) {
                free(strings[index]);
                strings[index] = nullptr;
            }
            FUZZ_CHECK(SetStringList(entry.present ? entry.text.c_str() : nullptr, index, &strings,
                                     &stringsCapacity));
            if (stringsModel.size() <= index)
                stringsModel.resize(index + 1);
            stringsModel[index] = entry;
            FUZZ_CHECK(stringsCapacity > index);
            for (uint32_t i = 0; i < stringsModel.size(); i++) {
                FUZZ_CHECK((strings[i] != nullptr) == stringsModel[i].present);
                if (strings[i])
                    FUZZ_CHECK(stringsModel[i].text == strings[i]);
            }
            for (uint32_t i = uint32_t(stringsModel.size()); i < stringsCapacity; i++)
                FUZZ_CHECK(strings[i] == nullptr);
            break;
        }
        case 2:
            Reserve(&in, &bytesModel, &bytes, &bytesCapacity, elementSize);
            break;
        case 3:
            FUZZ_CHECK(!SetStringList("x", UINT32_MAX, &strings, &stringsCapacity));
            break;
        }
    }
    FreeProxyList(&list);
    FUZZ_CHECK(list.count == 0 && !list.hosts && !list.ports);
    FreeStringList(uint32_t(stringsModel.size()), strings);
    free(bytes);
    return 0;
}
