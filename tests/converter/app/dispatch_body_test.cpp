// The common command body over a table of stub rows: picks, cancels,
// separators, repeats and result reports.
#include "converter/app/command_table.h"
#include "converter/toolkit/run_outcome.h"
#include "platform/headless_ui.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::string_view_literals;
using platform::headless_ui;
using qm::command_args;
using qm::command_result;
using qm::command_row;
using std::filesystem::path;

// What one worker call received, copied so that it can be checked after run_command has returned.
struct call {
  int id;
  path input, output, output_file;
  int key;
};

// A worker that records its calls and answers with `answer(call number, args)`.
struct stub_worker {
  std::vector<call> calls;
  // Nonzero by default, which the standard report takes as success.
  std::function<int(std::size_t, const command_args&)> answer = [](std::size_t, const command_args&) { return 1; };

  // The function returned holds a pointer to this stub, so the stub must stay where it is for as
  // long as a table with its row can be run.
  qm::worker_fn fn() {
    return [this](platform::ui&, const command_args& a) {
      // Recorded before answering, so the call is kept even when `answer` throws, and the number
      // passed on counts from 0.
      calls.push_back({a.id, a.input, a.output, a.output_file, a.key});
      return answer(calls.size() - 1, a);
    };
  }
};

constexpr int file_cmd = 1001, folder_cmd = 1002, raw_cmd = 1003, keys_cmd = 1004, ogg_cmd = 1005, derived_cmd = 1006,
              beside_cmd = 1007;
// The first two titles are set by no row here, so they are the ones the dispatcher supplies
// itself; the third is given to the folder row below.
constexpr std::string_view open_title = "抽出対象ファイルの指定";
constexpr std::string_view out_title = "展開後の保存先を指定";
constexpr std::string_view in_title = "変換対象ﾌｧｲﾙ(*.px)のある場所";

// The plain row the others are varied from: pick a file, pick a folder, run the worker once,
// report in the standard way.
command_row file_row(int id, stub_worker& w) {
  command_row r;
  r.id = id;
  r.input = qm::input_kind::file;
  // The sv literal keeps the embedded NULs. Built from a plain character pointer, the string would
  // end after "Stub Data" and lose the pattern.
  r.filter = std::string("Stub Data\0*.stb\0\0"sv);
  r.output = qm::output_kind::folder;
  r.worker = w.fn();
  return r;
}

// A table with one row per behaviour, all sharing one stub worker, so a test that runs several
// commands clears w.calls in between or counts across them. The worker is declared before the
// table and so outlives the rows that point to it.
struct body_fixture : ::testing::Test {
  stub_worker w;
  headless_ui ui;
  qm::command_table table;

  void SetUp() override {
    table.add(file_row(file_cmd, w));

    command_row folder = file_row(folder_cmd, w);
    folder.input = qm::input_kind::folder;
    folder.input_title = std::string(in_title);
    table.add(folder);

    command_row raw = file_row(raw_cmd, w);
    // This row's worker gets the folder exactly as it was picked.
    raw.append_separator = false;
    table.add(raw);

    command_row keys = file_row(keys_cmd, w);
    // Calls the worker again with the next key for as long as it returns 0.
    keys.repeat = qm::repeat_rule::trial_keys;
    table.add(keys);

    command_row ogg = file_row(ogg_cmd, w);
    // Also calls again on 0, but with the same arguments each time.
    ogg.repeat = qm::repeat_rule::unchanged_255;
    table.add(ogg);

    command_row derived = file_row(derived_cmd, w);
    derived.output = qm::output_kind::derived;
    // Four characters are the length of ".bmp", so pic.bmp becomes pic最適化.bmp in the same folder.
    derived.derive = [](const path& in) { return qm::replace_name_tail(in, 4, "最適化.bmp"); };
    derived.report = qm::report_text("Done!");
    table.add(derived);

    command_row beside = file_row(beside_cmd, w);
    beside.output = qm::output_kind::file_in_folder;
    beside.output_extension = ".wav";
    table.add(beside);
  }

  command_result run(int id) { return qm::run_command(table, id, ui); }

  // An input that opens: a run that ends quietly says nothing of its picks only when they serve.
  path real_input() const {
    // Gives the same path on every call and leaves the file there, so tests may compare against a
    // second call or use its folder.
    const path dir = path(QM_BINARY_DIR) / "test-tmp" / "dispatch-body";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "a.stb") << "stub";
    return dir / "a.stb";
  }

  // Text and caption only; tests that care about the flags look at ui.boxes directly.
  std::vector<std::pair<std::string, std::string>> boxes() const {
    std::vector<std::pair<std::string, std::string>> v;
    for (const auto& b : ui.boxes) v.emplace_back(b.text, b.caption);
    return v;
  }
};

using box_list = std::vector<std::pair<std::string, std::string>>;
// The caption has a space here, while boxes about picks and recorded failures use "QuillmarchTern"
// without one. The comparisons rely on that difference.
const std::pair<std::string, std::string> done_box{"処理を完了しました", "Quillmarch Tern"};

TEST_F(body_fixture, CancelledPicksShowTheirBoxAndStop) {
  // An empty list leaves the picker without an answer and "" is an empty pick; both count as a
  // cancel. The titles show how far the run came: after a cancelled input the output folder is not
  // asked for.
  struct case_t {
    int id;
    std::vector<std::string> inputs, outputs;
    std::string box;
    std::vector<std::string> titles;
  };
  const case_t cases[] = {
      {file_cmd, {}, {"/tmp/o"}, "ファイルに問題があります", {std::string(open_title)}},
      {folder_cmd, {""}, {"/tmp/o"}, "ファイルのパスが無効です", {std::string(in_title)}},
      {file_cmd, {"/d/a.stb"}, {}, "保存先が不正です", {std::string(open_title), std::string(out_title)}},
      {folder_cmd, {"/g"}, {""}, "保存先が不正です", {std::string(in_title), std::string(out_title)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box + " " + std::to_string(c.id));
    ui = headless_ui{};
    w.calls.clear();
    ui.input_picks.assign(c.inputs.begin(), c.inputs.end());
    ui.output_picks.assign(c.outputs.begin(), c.outputs.end());
    EXPECT_EQ(run(c.id), command_result::ended);
    EXPECT_EQ(boxes(), (box_list{{c.box, "QuillmarchTern"}}));
    EXPECT_EQ(ui.boxes[0].flags, unsigned(platform::mb_ok));
    EXPECT_EQ(ui.pick_titles, c.titles);
    EXPECT_TRUE(w.calls.empty());
  }
}

TEST_F(body_fixture, FilterBytesReachThePicker) {
  // The file need not exist: the stub does not open it, and a missing input is only spoken of when
  // a run ends quietly.
  ui.input_picks = {"/d/a.stb"};
  ui.output_picks = {"/tmp/o"};
  EXPECT_EQ(run(file_cmd), command_result::success);
  ASSERT_EQ(ui.pick_filters.size(), 1u);
  ASSERT_EQ(ui.pick_filters[0].size(), 1u);
  EXPECT_EQ(ui.pick_filters[0][0].description, "Stub Data");
  EXPECT_EQ(ui.pick_filters[0][0].pattern, "*.stb");
  ASSERT_EQ(w.calls.size(), 1u);
  EXPECT_EQ(w.calls[0].id, file_cmd);
  EXPECT_EQ(w.calls[0].input, path("/d/a.stb"));
}

TEST_F(body_fixture, OutputFolderGetsOneSeparatorUnlessPassedAsPicked) {
  struct case_t {
    int id;
    std::string picked, passed;
  };
  const case_t cases[] = {
      {file_cmd, "/tmp/o", "/tmp/o/"},   {file_cmd, "/tmp/o/", "/tmp/o/"}, {file_cmd, "/", "/"},
      {file_cmd, "/tmp/表", "/tmp/表/"},  // its CP932 trail byte 0x5C is no separator here
      {raw_cmd, "/tmp/o", "/tmp/o"},     {raw_cmd, "/tmp/o/", "/tmp/o/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picked);
    w.calls.clear();
    // A run uses up the picks it asks for, so they are set again for each case.
    ui.input_picks = {"/d/a.stb"};
    ui.output_picks = {c.picked};
    EXPECT_EQ(run(c.id), command_result::success);
    ASSERT_EQ(w.calls.size(), 1u);
    // Compared as text, because path equality treats "/tmp/o//" and "/tmp/o/" as the same and
    // would hide a doubled separator.
    EXPECT_EQ(w.calls[0].output.native(), c.passed);
  }
}

TEST_F(body_fixture, InputFolderGetsOneSeparator) {
  for (std::string picked : {"/g", "/g/"}) {
    w.calls.clear();
    ui.input_picks = {picked};
    ui.output_picks = {"/o"};
    EXPECT_EQ(run(folder_cmd), command_result::success);
    ASSERT_EQ(w.calls.size(), 1u);
    EXPECT_EQ(w.calls[0].input.native(), "/g/");
  }
}

TEST_F(body_fixture, TrialKeysStopAtTheFirstNonzero) {
  w.answer = [](std::size_t, const command_args& a) { return a.key == 7 ? 1 : 0; };
  ui.input_picks = {"/d/a.stb"};
  ui.output_picks = {"/o"};
  EXPECT_EQ(run(keys_cmd), command_result::success);
  // Keys 0 to 6 return 0 and key 7 returns 1, which makes eight calls and no ninth.
  ASSERT_EQ(w.calls.size(), 8u);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(w.calls[k].key, k);
  EXPECT_EQ(boxes(), box_list{done_box});
}

TEST_F(body_fixture, TrialKeysTryZeroTo254ThenEndQuietly) {
  w.answer = [](std::size_t, const command_args&) { return 0; };
  // The input has to be a real file here: a quiet end with a missing one would show a box about
  // it, and the check for no boxes would fail.
  ui.input_picks = {real_input().string()};
  ui.output_picks = {"/o"};
  EXPECT_EQ(run(keys_cmd), command_result::ended);
  // 255 calls use the keys 0 to 254; 255 itself is not tried.
  ASSERT_EQ(w.calls.size(), 255u);
  for (int k = 0; k < 255; ++k) EXPECT_EQ(w.calls[k].key, k);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(body_fixture, OggItemsRepeatUnchangedAtMost255Times) {
  struct case_t {
    std::size_t succeed_at;  // call number that returns nonzero; 1000: never
    std::size_t calls;
    command_result result;
    std::size_t box_count;
  };
  // In the second case calls 0 and 1 return 0 and call 2 returns 1, so three calls are made. In
  // the third none succeeds, and the limit of 255 ends the run without a box.
  for (const case_t& c : {case_t{0, 1, command_result::success, 1}, case_t{2, 3, command_result::success, 1},
                          case_t{1000, 255, command_result::ended, 0}}) {
    SCOPED_TRACE(c.succeed_at);
    ui = headless_ui{};
    w.calls.clear();
    w.answer = [&](std::size_t n, const command_args&) { return n == c.succeed_at ? 1 : 0; };
    ui.input_picks = {real_input().string()};
    ui.output_picks = {"/o"};
    EXPECT_EQ(run(ogg_cmd), c.result);
    ASSERT_EQ(w.calls.size(), c.calls);
    for (const auto& k : w.calls) {
      EXPECT_EQ(k.input, real_input());
      EXPECT_EQ(k.output, path("/o/"));
      // The key stays at 0, unlike under the trial_keys rule.
      EXPECT_EQ(k.key, 0);
    }
    EXPECT_EQ(ui.boxes.size(), c.box_count);
  }
}

// Each report function turns the worker's number into a command result and perhaps a box. The
// standard one takes any nonzero number as success, negative ones included. The editor and status
// ones take 0 as success, and the editor one also has a box for -98 although the run counts as
// ended. The last one reports success even for 0.
TEST_F(body_fixture, ResultReports) {
  const std::pair<std::string, std::string> no_box{};
  struct case_t {
    const char* name;
    qm::report_fn report;
    int result;
    command_result expected;
    std::pair<std::string, std::string> box;  // empty: no box
  };
  const case_t cases[] = {
      {"standard 1", qm::report_standard(), 1, command_result::success, done_box},
      {"standard -3", qm::report_standard(), -3, command_result::success, done_box},
      {"standard 0", qm::report_standard(), 0, command_result::ended, no_box},
      {"plain caption",
       qm::report_standard(qm::caption_plain),
       1,
       command_result::success,
       {"処理を完了しました", "QuillmarchTern"}},
      {"editor 0", qm::report_status_editor(), 0, command_result::success, {"Done!", "Quillmarch Tern"}},
      {"editor -98", qm::report_status_editor(), -98, command_result::ended, {"処理を中断しました", "Quillmarch Tern"}},
      {"editor 1", qm::report_status_editor(), 1, command_result::ended, no_box},
      {"editor -1", qm::report_status_editor(), -1, command_result::ended, no_box},
      {"status 0", qm::report_status_zero(), 0, command_result::success, done_box},
      {"status -1", qm::report_status_zero(), -1, command_result::ended, no_box},
      {"text", qm::report_text("変換完了"), 1, command_result::success, {"変換完了", "Quillmarch Tern"}},
      {"always", qm::report_always(), 0, command_result::success, done_box},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qm::command_table t;
    stub_worker sw;
    sw.answer = [&](std::size_t, const command_args&) { return c.result; };
    command_row r = file_row(1, sw);
    r.report = c.report;
    t.add(r);
    headless_ui u;
    // A real file, so that the cases ending without a box are not given one about a missing input.
    u.input_picks = {real_input().string()};
    u.output_picks = {"/o"};
    EXPECT_EQ(qm::run_command(t, 1, u), c.expected);
    // An empty text stands for no box at all.
    if (c.box.first.empty()) {
      EXPECT_TRUE(u.boxes.empty());
    } else {
      ASSERT_EQ(u.boxes.size(), 1u);
      EXPECT_EQ(u.boxes[0].text, c.box.first);
      EXPECT_EQ(u.boxes[0].caption, c.box.second);
      EXPECT_EQ(u.boxes[0].flags, unsigned(platform::mb_iconinformation));
    }
  }
}

// A worker that throws ends the run with one box that says why in words.
TEST_F(body_fixture, AWorkerThatThrowsEndsTheRunWithItsReason) {
  struct throw_case {
    const char* name;
    std::function<void()> raise;
    std::string text;
  };
  // Running out of memory is put in the dispatcher's own words, while another exception's what()
  // text is passed on as it is.
  const throw_case cases[] = {
      {"memory", [] { throw std::bad_alloc(); }, "処理中にエラーが発生しました\nメモリが足りません"},
      {"other", [] { throw std::runtime_error("壊れています"); }, "処理中にエラーが発生しました\n壊れています"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qm::command_table t;
    stub_worker sw;
    sw.answer = [&](std::size_t, const command_args&) -> int {
      c.raise();
      return 1;
    };
    t.add(file_row(1, sw));
    headless_ui u;
    u.input_picks = {real_input().string()};
    u.output_picks = {"/o"};
    EXPECT_EQ(qm::run_command(t, 1, u), command_result::ended);
    ASSERT_EQ(u.boxes.size(), 1u);
    EXPECT_EQ(u.boxes[0].text, c.text);
    EXPECT_EQ(u.boxes[0].flags, unsigned(platform::mb_iconerror));
  }
}

// A run that ends with no box of its own says what is wrong with its picks;
// with picks that serve, it stays quiet (the worker's reasons are its own).
TEST_F(body_fixture, QuietEndsNameThePicksThatDoNotServe) {
  // Shares the folder of real_input(), where none.stb and none are never created.
  const path dir = real_input().parent_path();
  std::filesystem::create_directories(dir / "folder");
  struct case_t {
    const char* name;
    int id;
    std::string input;
    std::string box;  // empty: none
  };
  // For a file command the box names the input by its file name alone; for a folder command it
  // gives the whole path.
  const case_t cases[] = {
      {"input that serves", file_cmd, real_input().string(), ""},
      {"missing input", file_cmd, (dir / "none.stb").string(),
       "none.stb: 開けません（ファイルまたはフォルダが見つかりません）"},
      {"folder as input file", file_cmd, (dir / "folder").string(), "folder: 開けません（フォルダです）"},
      {"missing input folder", folder_cmd, (dir / "none").string(),
       (dir / "none").string() + ": 開けません（ファイルまたはフォルダが見つかりません）"},
      {"file as input folder", folder_cmd, real_input().string(),
       real_input().string() + ": 開けません（フォルダではありません）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui = headless_ui{};
    // Returning 0 makes the standard report end the run without a box, which is when the picks are
    // looked at.
    w.answer = [](std::size_t, const command_args&) { return 0; };
    ui.input_picks = {c.input};
    ui.output_picks = {(dir / "out").string()};
    EXPECT_EQ(run(c.id), command_result::ended);
    const box_list expected = c.box.empty() ? box_list{} : box_list{{c.box, "QuillmarchTern"}};
    EXPECT_EQ(boxes(), expected);
  }
}

TEST_F(body_fixture, DerivedOutputAsksNoFolder) {
  ui.input_picks = {"/d/pic.bmp"};
  // This pick is there to be left alone: it is still in the list at the end, which shows that no
  // folder was asked for.
  ui.output_picks = {"/never/asked"};
  EXPECT_EQ(run(derived_cmd), command_result::success);
  EXPECT_EQ(ui.pick_titles, std::vector<std::string>{std::string(open_title)});
  ASSERT_EQ(w.calls.size(), 1u);
  EXPECT_EQ(w.calls[0].output_file.native(), "/d/pic最適化.bmp");
  EXPECT_EQ(boxes(), (box_list{{"Done!", "Quillmarch Tern"}}));
  EXPECT_EQ(ui.output_picks.size(), 1u);
}

// A worker that says it succeeded but recorded a failure ends the run without
// the completion box: the failures it did not show yet are listed in one box.
TEST_F(body_fixture, RecordedFailuresEndTheRunWithoutCompletion) {
  struct failure_case {
    const char* name;
    // Called from inside the worker, because a failure is recorded against the run in progress.
    std::function<void()> record;
    box_list boxes;
  };
  const std::vector<failure_case> cases = {
      {"unshown",
       [] { qm::record_failure("a.bin: 書き出せません"); },
       {{"次のファイルは書き出せませんでした\na.bin: 書き出せません", "QuillmarchTern"}}},
      {"already shown", [] { qm::record_shown_failure(); }, {}},
      {"nothing", [] {}, {{"処理を完了しました", "Quillmarch Tern"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui = headless_ui{};
    ui.input_picks = {"/d/a.stb"};
    ui.output_picks = {"/o"};
    w.answer = [&](std::size_t, const command_args&) {
      c.record();
      return 1;
    };
    // The expected result is read off the expected boxes: only a lone completion box means
    // success, and a failure already shown ends the run with no further box.
    EXPECT_EQ(run(file_cmd), c.boxes.size() == 1 && c.boxes[0].first == "処理を完了しました" ? command_result::success
                                                                                             : command_result::ended);
    EXPECT_EQ(boxes(), c.boxes);
  }
  // Outside a run nothing is recorded anywhere.
  EXPECT_EQ(qm::current_run(), nullptr);
}

// Counts characters, not bytes. 絵.画像 is four characters but ten bytes in UTF-8, so dropping four
// bytes would cut 画 in the middle.
TEST(replace_name_tail, DropsCharactersOfTheNameOnly) {
  struct case_t {
    std::string in, out;
  };
  const case_t cases[] = {
      {"/d/pic.bmp", "/d/pic最適化.bmp"},
      {"/d/画像一.bmp", "/d/画像一最適化.bmp"},
      {"/d/絵.画像", "/d/最適化.bmp"},  // four characters: the whole name goes, never the folder
      {"/d/abc", "/d/abc最適化.bmp"},   // shorter than four: nothing to drop
  };
  for (const auto& c : cases) EXPECT_EQ(qm::replace_name_tail(c.in, 4, "最適化.bmp").native(), c.out) << c.in;
}

TEST_F(body_fixture, OutputFileIsFolderPlusBaseNamePlusExtension) {
  ui.input_picks = {"/d/voice.tar.wrg"};
  ui.output_picks = {"/o"};
  EXPECT_EQ(run(beside_cmd), command_result::success);
  ASSERT_EQ(w.calls.size(), 1u);
  // Only the last extension is replaced; ".tar" belongs to the base name.
  EXPECT_EQ(w.calls[0].output_file.native(), "/o/voice.tar.wav");
}

TEST_F(body_fixture, LongPathsAreNotCut) {
  // Nothing is created on disk, so the names may be longer than a file system would take. The
  // first output path comes to 560 characters.
  const std::string folder = "/o/" + std::string(300, 'f');
  const std::string base = std::string(250, 'n') + "名前";
  ui.input_picks = {"/d/" + base + ".wrg", "/d/" + base + ".bmp"};
  // One folder is enough for two runs, since the derived command does not ask for one.
  ui.output_picks = {folder};
  EXPECT_EQ(run(beside_cmd), command_result::success);
  EXPECT_EQ(run(derived_cmd), command_result::success);
  ASSERT_EQ(w.calls.size(), 2u);
  EXPECT_EQ(w.calls[0].output_file.native(), folder + "/" + base + ".wav");
  EXPECT_EQ(w.calls[1].output_file.native(), "/d/" + base + "最適化.bmp");
}

TEST_F(body_fixture, OutputThatIsItsInputIsRefused) {
  path dir = path(QM_BINARY_DIR) / "test-home" / "dispatch_same_file";
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "x.wav") << "RIFF"; }
  // With the extension .wav and the input's own folder, the output path comes out as x.wav itself,
  // and writing it would destroy the input.
  ui.input_picks = {(dir / "x.wav").string()};
  ui.output_picks = {dir.string()};
  EXPECT_EQ(run(beside_cmd), command_result::ended);
  EXPECT_TRUE(w.calls.empty());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
  EXPECT_NE(ui.boxes[0].text.find("入力ファイルと同じ"), std::string::npos);
  // Still the four bytes of "RIFF", so the input was not touched.
  EXPECT_EQ(std::filesystem::file_size(dir / "x.wav"), 4u);
  std::filesystem::remove_all(dir);
}

// A notice with only an OK button lets the run go on unanswered, while a question needs yes or OK.
// A question that gets no answer counts as a refusal.
TEST_F(body_fixture, NoticesComeFirstAndQuestionsCanStop) {
  struct case_t {
    unsigned flags;
    std::vector<int> answers;
    bool goes_on;
  };
  const case_t cases[] = {
      {platform::mb_iconinformation, {}, true},         {platform::mb_yesno, {platform::id_yes}, true},
      {platform::mb_yesno, {platform::id_no}, false},   {platform::mb_yesno, {}, false},
      {platform::mb_okcancel, {platform::id_ok}, true}, {platform::mb_okcancel, {platform::id_cancel}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    qm::command_table t;
    stub_worker sw;
    command_row r = file_row(1, sw);
    r.notices = {{"お知らせ", "QuillmarchTern", c.flags}};
    t.add(r);
    headless_ui u;
    u.answers.assign(c.answers.begin(), c.answers.end());
    u.input_picks = {"/d/a.stb"};
    u.output_picks = {"/o"};
    qm::run_command(t, 1, u);
    ASSERT_GE(u.boxes.size(), 1u);
    EXPECT_EQ(u.boxes[0].text, "お知らせ");
    // Going on means two pickers (input and output) and two boxes (notice and completion).
    // Stopping leaves the notice alone, with no picker opened and no worker call.
    EXPECT_EQ(sw.calls.size(), c.goes_on ? 1u : 0u);
    EXPECT_EQ(u.pick_titles.size(), c.goes_on ? 2u : 0u);
    EXPECT_EQ(u.boxes.size(), c.goes_on ? 2u : 1u);
  }
}

TEST_F(body_fixture, UnknownIdDoesNothing) {
  ui.input_picks = {"/d/a.stb"};
  // No row has this id, and the result differs from `ended` so that a caller can tell the two
  // apart.
  EXPECT_EQ(run(4242), command_result::not_found);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ui.pick_titles.empty());
}

TEST_F(body_fixture, CommandArrivingWhileOneRunsIsDropped) {
  // Starts as success, so that finding `ended` later proves the nested call returned it.
  command_result inner = command_result::success;
  w.answer = [&](std::size_t n, const command_args&) {
    // Only the first call nests; without this condition a dispatcher that let the command through
    // would recurse without end.
    if (n == 0) inner = qm::run_command(table, file_cmd, ui);
    return 1;
  };
  // The second pair of picks is for the later run. A nested command that took picks before being
  // dropped would leave that run without any.
  ui.input_picks = {"/d/a.stb", "/d/b.stb"};
  ui.output_picks = {"/o", "/o"};
  EXPECT_EQ(run(file_cmd), command_result::success);
  EXPECT_EQ(inner, command_result::ended);
  EXPECT_EQ(w.calls.size(), 1u);
  // Once the first has ended the next one runs.
  EXPECT_EQ(run(file_cmd), command_result::success);
  EXPECT_EQ(w.calls.size(), 2u);
}

struct counting_ui : headless_ui {
  int busy_runs = 0;
  // Counts and still does the work, since the worker runs inside this callback.
  void run_busy(std::string_view, const std::function<void()>& work) override {
    ++busy_runs;
    work();
  }
};

TEST(dispatch_busy, WorkersRunUnderTheBusyIndicatorUnlessTheRowSaysNo) {
  for (bool busy : {true, false}) {
    qm::command_table t;
    stub_worker sw;
    // Input and output are left at their defaults, with which the run succeeds although the ui has
    // no picks to give.
    command_row r;
    r.id = 1;
    r.worker = sw.fn();
    r.busy = busy;
    t.add(r);
    counting_ui u;
    EXPECT_EQ(qm::run_command(t, 1, u), command_result::success);
    EXPECT_EQ(sw.calls.size(), 1u);
    EXPECT_EQ(u.busy_runs, busy ? 1 : 0);
  }
}

TEST_F(body_fixture, WorkerExceptionBecomesAnErrorBox) {
  // The return type is spelled out because a lambda that only throws would be deduced as void,
  // which does not convert to a function returning int.
  w.answer = [](std::size_t, const command_args&) -> int { throw std::runtime_error("disk full"); };
  ui.input_picks = {"/d/a.stb"};
  ui.output_picks = {"/o"};
  EXPECT_EQ(run(file_cmd), command_result::ended);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find("disk full"), std::string::npos);
  EXPECT_EQ(ui.boxes[0].flags, unsigned(platform::mb_iconerror));
}

}  // namespace
