/*
 * Answers nearest-neighbour queries by measuring first and probing afterwards. Building packs each
 * train row into 64-bit words, draws the tables' bit positions from the caller's generator and
 * keeps one key per row and table instead of buckets. A search takes the Hamming distance to every
 * train row, then works upwards from the smallest until a row at that distance lies in a probed
 * bucket. Train and query rows go through the same packing and key functions, so their keys can be
 * compared.
 */
#include "replicas/lsh_index.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "replicas/opencv_calls.h"

namespace replicas {

namespace {

constexpr int words_per_descriptor = LshIndex::descriptor_bytes / 8;

// FLANN's order of the visited keys, as differences from the query's key:
// none, then, for each bit from the highest down, that bit alone followed by
// the differences that add lower bits.
void addProbes(std::uint32_t mask, int lowest_bit, int level, std::vector<std::uint32_t>& probes)
{
    probes.push_back(mask);
    if (level == 0)
        return;
    // Passing `bit` down as the next bound keeps further bits strictly lower, so no difference
    // comes up twice. With 3 key bits and level 2 the order is 000, 100, 110, 101, 010, 011, 001.
    for (int bit = lowest_bit - 1; bit >= 0; --bit)
        addProbes(mask | (1u << bit), bit, level - 1, probes);
}

// Copies row by row because a cv::Mat may leave gaps between its rows; memcpy also puts no
// alignment demand on them.
void loadWords(const cv::Mat& descriptors, std::vector<std::uint64_t>& words)
{
    words.resize(static_cast<std::size_t>(descriptors.rows) * words_per_descriptor);
    for (int row = 0; row < descriptors.rows; ++row)
        std::memcpy(&words[static_cast<std::size_t>(row) * words_per_descriptor],
                    descriptors.ptr(row), LshIndex::descriptor_bytes);
}

// Bit b of the key is the descriptor bit at position bits[b]: position 70 is bit 6 of word 1 (70 &
// 63 and 70 >> 6). The result holds at most 16 bits, a limit that handles() enforces.
inline std::uint16_t keyOf(const std::uint64_t* words, const std::uint16_t* bits, int key_size)
{
    std::uint32_t key = 0;
    for (int b = 0; b < key_size; ++b)
        key |= static_cast<std::uint32_t>((words[bits[b] >> 6] >> (bits[b] & 63)) & 1u) << b;
    return static_cast<std::uint16_t>(key);
}

// What a search reads of the index.
struct SearchData {
    int key_size;
    int tables;
    int train_rows;
    const std::uint64_t* train_words;
    const std::uint16_t* train_keys; // `tables` keys a row
    const std::uint16_t* table_bits; // `key_size` positions a table
    const std::int32_t* probe_rank;  // by key difference; -1 where never visited
};

// Where FLANN first visits a train row for one query: the table, then the
// place of the bucket among the visited ones (rows within a bucket ascend).
struct Visit {
    int table;
    int rank;
    int row;
    bool operator<(const Visit& other) const
    {
        if (table != other.table)
            return table < other.table;
        if (rank != other.rank)
            return rank < other.rank;
        return row < other.row;
    }
};

// Inlined by force so that each caller compiles this body for its own target: inside searchPopcnt
// the bit count can become the processor's instruction.
__attribute__((always_inline)) inline void searchAll(const SearchData& index,
                                                      const std::vector<std::uint64_t>& query_words,
                                                      int query_rows,
                                                      std::vector<cv::DMatch>& matches)
{
    // Above the largest real distance, 256, so it can mark rows that are already ruled out.
    constexpr int no_distance = INT_MAX;
    std::vector<int> distances(static_cast<std::size_t>(index.train_rows));
    std::vector<std::uint16_t> keys(static_cast<std::size_t>(index.tables));
    for (int q = 0; q < query_rows; ++q) {
        const std::uint64_t* words = &query_words[static_cast<std::size_t>(q) * words_per_descriptor];
        for (int t = 0; t < index.tables; ++t)
            keys[static_cast<std::size_t>(t)] =
                keyOf(words, index.table_bits + t * index.key_size, index.key_size);
        for (int row = 0; row < index.train_rows; ++row) {
            const std::uint64_t* train = index.train_words + row * words_per_descriptor;
            int bits = 0;
            for (int w = 0; w < words_per_descriptor; ++w)
                bits += __builtin_popcountll(words[w] ^ train[w]);
            distances[static_cast<std::size_t>(row)] = bits;
        }
        // The match is the first visited row of the smallest distance among
        // the visited rows: try the distances upwards until one has a
        // visited row, and take the earliest visit among its rows.
        for (;;) {
            const int closest = *std::min_element(distances.begin(), distances.end());
            if (closest == no_distance)
                break; // no row is ever visited: no match
            bool found = false;
            Visit first{INT_MAX, INT_MAX, INT_MAX};
            for (int row = 0; row < index.train_rows; ++row) {
                if (distances[static_cast<std::size_t>(row)] != closest)
                    continue;
                // Struck off before its tables are tried: if no row at this distance is visited,
                // the next round finds a larger one, and the loop ends once all are struck off.
                distances[static_cast<std::size_t>(row)] = no_distance;
                const std::uint16_t* row_keys = index.train_keys + row * index.tables;
                // A row first met in a later table than the best so far cannot win; one in the
                // same table still can, by a lower rank.
                for (int t = 0; t < index.tables && t <= first.table; ++t) {
                    // The exclusive or of two keys is their difference: 101 against 100 gives 001,
                    // rank 6 in the 3-bit, level 2 order of addProbes.
                    const int rank = index.probe_rank[keys[static_cast<std::size_t>(t)] ^ row_keys[t]];
                    if (rank >= 0) {
                        const Visit visit{t, rank, row};
                        if (visit < first)
                            first = visit;
                        found = true;
                        break;
                    }
                }
            }
            if (found) {
                // Queries without a visited row add nothing, so the list can be shorter than the
                // query set and must be read by each match's query index.
                matches.emplace_back(q, first.row, 0, static_cast<float>(closest));
                break;
            }
        }
    }
}

void searchPortable(const SearchData& index, const std::vector<std::uint64_t>& query_words,
                    int query_rows, std::vector<cv::DMatch>& matches)
{
    searchAll(index, query_words, query_rows, matches);
}

__attribute__((target("popcnt"))) void searchPopcnt(const SearchData& index,
                                                    const std::vector<std::uint64_t>& query_words,
                                                    int query_rows,
                                                    std::vector<cv::DMatch>& matches)
{
    searchAll(index, query_words, query_rows, matches);
}

} // namespace

bool LshIndex::handles(const cv::Mat& descriptors, const LshParameters& parameters)
{
    return descriptors.type() == CV_8UC1 && descriptors.cols == descriptor_bytes &&
           parameters.table_number >= 1 && parameters.key_size >= 1 && parameters.key_size <= 16 &&
           parameters.multi_probe_level >= 0 && parameters.multi_probe_level <= parameters.key_size;
}

bool LshIndex::chosenFor(const cv::Mat& descriptors, const LshParameters& parameters)
{
    return !openCvCallsChosen() && handles(descriptors, parameters);
}

std::uint64_t LshIndex::drawsPerIndex(const LshParameters& parameters)
{
    return static_cast<std::uint64_t>(parameters.table_number) * descriptor_bytes * CHAR_BIT;
}

LshIndex::LshIndex(const cv::Mat& train, const LshParameters& parameters, cv::RNG& rng)
    : key_size(parameters.key_size), table_count(parameters.table_number), train_rows(train.rows)
{
    // Refused before the first draw, which leaves `rng` as the caller had it.
    if (!handles(train, parameters) || train.empty())
        throw std::invalid_argument("LshIndex: no 32-byte ORB descriptors to index, or other settings");
    loadWords(train, train_words);

    std::vector<std::uint32_t> probes;
    addProbes(0, key_size, parameters.multi_probe_level, probes);
    probe_rank.assign(std::size_t(1) << key_size, -1);
    for (std::size_t rank = 0; rank < probes.size(); ++rank)
        probe_rank[probes[rank]] = static_cast<std::int32_t>(rank);

    for (int t = 0; t < table_count; ++t) {
        // Refilled for each table, because the shuffle's outcome depends on the starting order as
        // well as on the generator. All 256 positions are shuffled though few are kept, since a
        // shorter shuffle would draw fewer numbers.
        std::vector<int> positions(descriptor_bytes * CHAR_BIT);
        std::iota(positions.begin(), positions.end(), 0);
        cv::randShuffle(positions, 1.0, &rng);
        // The sorted order decides which position becomes which key bit, and with it the order in
        // which buckets are probed.
        std::sort(positions.begin(), positions.begin() + key_size);
        table_bits.insert(table_bits.end(), positions.begin(), positions.begin() + key_size);
    }
    train_keys.resize(static_cast<std::size_t>(train_rows) * table_count);
    for (int row = 0; row < train_rows; ++row)
        for (int t = 0; t < table_count; ++t)
            train_keys[static_cast<std::size_t>(row * table_count + t)] =
                keyOf(&train_words[static_cast<std::size_t>(row) * words_per_descriptor],
                      &table_bits[static_cast<std::size_t>(t * key_size)], key_size);
}

std::vector<cv::DMatch> LshIndex::match(const cv::Mat& query) const
{
    // A default-constructed cv::Mat has no columns and is refused here; 32 columns of bytes with
    // no rows pass and give no matches.
    if (query.type() != CV_8UC1 || query.cols != descriptor_bytes)
        throw std::invalid_argument("LshIndex: the queries are no 32-byte ORB descriptors");
    std::vector<std::uint64_t> query_words;
    loadWords(query, query_words);
    const SearchData index{key_size,           table_count,       train_rows,
                           train_words.data(), train_keys.data(), table_bits.data(),
                           probe_rank.data()};
    std::vector<cv::DMatch> matches;
    matches.reserve(static_cast<std::size_t>(query.rows));
    static const bool has_popcnt = __builtin_cpu_supports("popcnt");
    if (has_popcnt)
        searchPopcnt(index, query_words, query.rows, matches);
    else
        searchPortable(index, query_words, query.rows, matches);
    return matches;
}

} // namespace replicas
