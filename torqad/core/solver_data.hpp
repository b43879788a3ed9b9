// Shared data of the substructure solver - run scalars, reflection arrays, atom list, parameter words.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace torqad {

// Capacity of each AtomList column.
constexpr std::int32_t kLM = 100000;

// ---------------------------------------------------------------------------------------------
// ParameterBlock: instruction values and derived quantities at fixed single-precision words,
// numbered from 1 as the design numbers them.
constexpr int kParameterWords = 600;
// Words behind the last SFAC entry that the shell scaling of the peak-list optimisation uses
// as scratch; the block keeps room for them even when the SFAC entries reach word 600.
constexpr int kParameterScratchWords = 56;

constexpr int kWordWavelength = 1;
constexpr int kWordCellA = 2;           // 2..4 a, b, c
constexpr int kWordCellAlpha = 5;       // 5..7 alpha, beta, gamma
constexpr int kWordMetric = 8;          // 8..13 a^2, b^2, c^2, 2bc cos(alpha), 2ac cos(beta), 2ab cos(gamma)
constexpr int kWordReciprocalMetric = 14;  // 14..19 h^2 k^2 l^2 kl hl hk coefficients of 1/d^2
constexpr int kWordVolume = 20;         // cell volume; a sign <= 0 marks TRIC/TRIK expansion
constexpr int kWordCcMin = 21;          // TEST CCmin, lowered by the search
constexpr int kWordDelCc = 22;          // TEST delCC
constexpr int kWordNtpr = 23;
constexpr int kWordPatsDistance = 24;   // PATS np/dis or GROP Eg
constexpr int kWordGropDg = 25;
constexpr int kWordDsulNss = 26;
constexpr int kWordDsulDss = 27;
constexpr int kWordAlwaysZero = 29;
constexpr int kWordUnitRatio = 30;      // -1 when no UNIT
constexpr int kWordShelDmax = 31;
constexpr int kWordShelDmin = 32;
constexpr int kWordWeed = 33;
constexpr int kWordCcwt = 40;
constexpr int kWordSineSwitch = 41;
constexpr int kWordEquivalentPositions = 42;
constexpr int kWordFres = 43;
constexpr int kWordFindAtoms = 44;      // FIND na, signed
constexpr int kWordFindCycles = 45;     // ncy
constexpr int kWordEmin = 46;
constexpr int kWordDlim = 47;
constexpr int kWordTangFtan = 48;
constexpr int kWordTangFex = 49;
constexpr int kWordPlopCount = 50;
constexpr int kWordPlopValues = 51;     // 51..60
constexpr int kWordMinDistanceMeasured = 61;  // smallest d of the data
constexpr int kWordLatt = 62;
constexpr int kWordMindDistance = 63;   // mdis, first MIND number
constexpr int kWordMindEquivalent = 64; // mdeq
constexpr int kWordPres = 65;
constexpr int kWordPsfac = 66;
constexpr int kWordSkip = 67;
constexpr int kWordKeep = 68;
constexpr int kWordCentringRecords = 69;  // up to 8 records: sign, translation + 99.5
constexpr int kWordHklfCode = 88;
constexpr int kWordHklfScale = 89;
constexpr int kWordHklfMatrix = 90;     // 90..98
constexpr int kWordFirstPackedIndex = 100;
constexpr int kWordMove = 101;          // 101..104
constexpr int kWordPatsCount = 109;     // PATS npt (> 0), -GROP ntr, or 0
constexpr int kWordPatsNf = 110;        // PATS nf / GROP nor
constexpr int kWordNtry = 111;
constexpr int kWordPrej = 112;          // 112..114
constexpr int kWordFractionalisation = 115;  // 115..120
constexpr int kWordFirstOperator = 121; // operators of 12 words each from here
constexpr int kWordsPerOperator = 12;
// The words of the operators stored up to last_symmetry_word, and their number (the
// identity included).
constexpr std::int32_t operator_words(std::int32_t last_symmetry_word) {
  return last_symmetry_word - (kWordFirstOperator - kWordsPerOperator);
}
constexpr std::int32_t operator_count(std::int32_t last_symmetry_word) {
  return operator_words(last_symmetry_word) / kWordsPerOperator;
}
// Within an operator record: the rotation row by row from its first word, the translation of
// the three rows from this word on.
constexpr int kOperatorTranslation = 9;
// The SFAC entries follow the last operator: entry i has its type code at word
// last_symmetry_word + kSfacEntryBase + 2 i and its UNIT count in the word after.
constexpr int kSfacEntryBase = 10;
constexpr int kWordsPerSfacEntry = 2;
// Centring records from kWordCentringRecords: a sign, then the three components of the
// centring translation, each stored with kCentringTranslationBias added.
constexpr int kWordsPerCentringRecord = 4;
constexpr float kCentringTranslationBias = 99.5f;

struct ParameterBlock {
  std::array<float, kParameterWords + kParameterScratchWords + 1> words{};  // [0] unused

  float& word(int n) { return words[static_cast<size_t>(n)]; }
  float word(int n) const { return words[static_cast<size_t>(n)]; }
};

// ---------------------------------------------------------------------------------------------
// ReflectionArrays: 21 arrays of LD four-byte elements, numbered 1..21 and indexed from 1.
// Arrays 1..10 hold 32-bit integers, 11..21 single-precision reals. The roles change between
// stages; the numbers below name the arrays as the design does. An integer array and a real
// array are different types, so asking the real store for an integer array does not compile.
enum class IntArray : int {};
enum class RealArray : int {};

constexpr IntArray kArrPhase{1};        // scratch counters; packed keys; integer phases in a try
constexpr IntArray kArrChain{2};        // sort counters; strong flag / chain head and links
constexpr IntArray kArrH{3};
constexpr IntArray kArrK{4};
constexpr IntArray kArrL{5};
constexpr IntArray kArrTripletTargets{6};
constexpr IntArray kArrTripletEnds{7};
constexpr IntArray kArrTripletCode{8};
constexpr IntArray kArrTripletA{9};
constexpr IntArray kArrTripletB{10};
constexpr RealArray kArrF{11};
constexpr RealArray kArrSigma{12};       // sigma of F, then of E; phase factor of expanded entries
constexpr RealArray kArrRestrictCos{13};
constexpr RealArray kArrRestrictSin{14};
constexpr RealArray kArrD{15};           // d in A, negative for a centric reflection
constexpr RealArray kArrE{16};
constexpr RealArray kArrCalcA{17};
constexpr RealArray kArrCalcB{18};
constexpr RealArray kArrUniqueNumber{19};
constexpr RealArray kArrAtomFactor{20};  // scratch; multiplicity factor of atoms and peaks
constexpr RealArray kArrSqrtEpsilon{21}; // sqrt(epsilon), later sqrt(multiplicity)

constexpr int kFirstIntArray = 1;
constexpr int kLastIntArray = 10;
constexpr int kFirstRealArray = 11;
constexpr int kLastRealArray = 21;
constexpr int kReflectionArrayCount = 21;

// The design's number of an array.
constexpr int array_number(IntArray a) { return static_cast<int>(a); }
constexpr int array_number(RealArray a) { return static_cast<int>(a); }

// Every array of each kind, in the design's order.
constexpr std::array<IntArray, kLastIntArray - kFirstIntArray + 1> kIntArrays{
    kArrPhase, kArrChain, kArrH, kArrK, kArrL, kArrTripletTargets, kArrTripletEnds,
    kArrTripletCode, kArrTripletA, kArrTripletB};
constexpr std::array<RealArray, kLastRealArray - kFirstRealArray + 1> kRealArrays{
    kArrF, kArrSigma, kArrRestrictCos, kArrRestrictSin, kArrD, kArrE, kArrCalcA, kArrCalcB,
    kArrUniqueNumber, kArrAtomFactor, kArrSqrtEpsilon};

class ReflectionArrays {
 public:
  // Allocates the 21 arrays of ld elements each (not zero-filled); returns false when an
  // allocation fails, leaving the arrays before it allocated.
  bool allocate(std::int32_t ld);
  std::int32_t ld() const { return ld_; }

  // 1-based element access: ints(kArrH)[1] is h of the first reflection.
  std::int32_t* ints(IntArray a) { return ints_[int_slot(a)].get(); }
  const std::int32_t* ints(IntArray a) const { return ints_[int_slot(a)].get(); }
  float* reals(RealArray a) { return reals_[real_slot(a)].get(); }
  const float* reals(RealArray a) const { return reals_[real_slot(a)].get(); }

 private:
  static size_t int_slot(IntArray a) {
    return static_cast<size_t>(array_number(a) - kFirstIntArray);
  }
  static size_t real_slot(RealArray a) {
    return static_cast<size_t>(array_number(a) - kFirstRealArray);
  }

  std::int32_t ld_ = 0;
  // Each array holds ld + 1 elements; element 0 is never used, so indices run 1..ld.
  std::array<std::unique_ptr<std::int32_t[]>, kIntArrays.size()> ints_;
  std::array<std::unique_ptr<float[]>, kRealArrays.size()> reals_;
};

// ---------------------------------------------------------------------------------------------
// AtomList: five parallel columns of kLM entries, indexed from 1. Input atoms fill it from
// the bottom; PDB fragment atoms, Patterson vectors and seed sets from the top.
struct AtomList {
  std::unique_ptr<std::int32_t[]> type{new std::int32_t[kLM + 1]()};  // ElementTypeCode 10*Z-9
  std::unique_ptr<float[]> x{new float[kLM + 1]()};
  std::unique_ptr<float[]> y{new float[kLM + 1]()};
  std::unique_ptr<float[]> z{new float[kLM + 1]()};
  std::unique_ptr<float[]> w{new float[kLM + 1]()};  // occupancy, weight or peak height
};

// ElementTypeCode of atomic number z, and the atomic number of a type code.
constexpr std::int32_t element_type_code(int z) { return 10 * z - 9; }
constexpr std::int32_t atomic_number_of_type_code(std::int32_t code) { return (code + 9) / 10; }

// ---------------------------------------------------------------------------------------------
// RunState: the scalars every stage of the run shares. All start at zero.
struct RunState {
  float start_cpu_time = 0;
  std::string file_stem;  // blanks removed, kept whole
  std::int32_t stem_length = 0;
  std::int32_t hklf_code = 0;
  std::int32_t last_symmetry_word = kWordFirstOperator;
  std::int32_t n_reflections = 0;
  std::int32_t n_input_atoms = 0;
  std::int32_t last_sfac_word = 0;
  std::int32_t last_centring_word = 0;
  std::int32_t n_saved_lines = 0;
  std::int32_t stop_requested = 0;
  std::int32_t try_number = 0;
  std::int32_t top_block_start = 0;
  std::int32_t grid_line_printed = 0;
  std::int32_t n_fixed_atoms = 0;
  std::int32_t n_atoms = 0;
  std::int32_t n_peaks_wanted = 0;
  std::int32_t seed1 = 0;
  std::int32_t seed2 = 0;
  std::int32_t seed3 = 0;
  std::int32_t top_free_index = 0;
  float best_cc = 0;
  float best_final_cc = 0;
  float cc_all = 0;
  float patfom = 0;
  float best_patfom = 0;
  float best_cc_weak = 0;
  float cc_weak = 0;
  float tpr_weight_sum = 0;
  // The reflections follow the HKLF line in the instruction file (negative HKLF code).
  bool reflections_inline = false;

  std::string file_name(const std::string& extension) const { return file_stem + extension; }
};

// ---------------------------------------------------------------------------------------------
// The other blocks the stages share. Each is filled by the stage named beside it.

// TWIN matrix row by row (words 1..9; word 1 is -99 until TWIN is read) and the twin fraction.
constexpr int kTwinWordMatrix = 1;      // 1..9
constexpr int kTwinWordBasf = 10;   // BASF, 0.5 by default
constexpr float kTwinNotGiven = -99;    // word 1 before a TWIN instruction
struct TwinBlock {
  std::array<float, 11> words{};  // [0] unused, 1..10
  float& word(int n) { return words[static_cast<size_t>(n)]; }
  float word(int n) const { return words[static_cast<size_t>(n)]; }
};

// Whether a TWIN instruction was read: word 1 holds -99 until then.
inline bool twin_given(const TwinBlock& twin) { return twin.word(kTwinWordMatrix) > kTwinNotGiven + 1; }

// Instruction lines kept verbatim for the head of the result file: each line as read (control
// characters blanked, case kept) up to its last non-blank column before the first "!".
constexpr int kMaxSavedLines = 60;
struct SavedInstructionLines {
  std::array<std::string, kMaxSavedLines + 1> lines;  // [0] unused, 1..n_saved_lines
};

// Eleven limits in 1/d^2 of ten resolution shells of equal population, ascending.
struct ShellBoundaries {
  std::array<float, 12> limits{};  // [0] unused, 1..11
};

// Sines in steps of a ten-thousandth of a turn.
constexpr int kSineStepsPerTurn = 10000;
constexpr int kSineTableSize = 12501;
struct SineTable {
  std::unique_ptr<float[]> values{new float[kSineTableSize + 1]()};  // [0] unused
};

// Cosines of whole degrees followed by the expected cosines of the triplet weights.
constexpr int kCosineDegrees = 1440;      // entries 1..1440: cosines of 1 to 1440 degrees
constexpr int kFirstWeightCode = 1441;    // entry 1441 + 1000 x: expected cosine of weight x
constexpr int kCosineWeightTableSize = 6440;
struct CosineWeightTable {
  std::unique_ptr<float[]> values{new float[kCosineWeightTableSize + 1]()};  // [0] unused
};

// CPU seconds charged to ten components, the time of the latest switch and the active one.
constexpr int kTimerComponents = 10;
struct CpuTimers {
  std::array<double, kTimerComponents + 1> seconds{};  // [0] unused, 1..10
  double last_switch = 0;
  int active = 0;
};

}  // namespace torqad
