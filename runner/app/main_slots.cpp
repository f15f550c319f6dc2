// The save and load screens' slots and the writes of the runner's own files.
#include "runner/app/main_program.h"
#include "runner/app/warnings_kept.h"
#include "runner/core/builtin_texts.h"
#include "runner/core/file_serializer.h"
#include "runner/core/log.h"
#include "runner/core/system.h"
#include "runner/core/xml.h"
#include "runner/graphics/screen_compositor.h"

#include <memory>

namespace vespra {

bool main::slot_exists(std::int32_t i) const {
  return i >= 0 && i < static_cast<std::int32_t>(slot_documents.size()) && slot_documents[i] != nullptr;
}

void main::load_page_slots() {
  release_slots();
  for (std::size_t i = 0; i < slot_documents.size(); ++i) {
    const shared_string name = slot_file_name(save_page * 10 + static_cast<std::int32_t>(i) + 1);
    if (!files_.exists(name, area_save)) continue;
    auto document = std::make_unique<xml>();
    // Anything but a snapshot would load as an empty game or not at all; the
    // slot shows empty, and a save there keeps the old file aside first.
    if (load_document(name, *document) && document->kind == snapshot_kind) {
      slot_documents[i] = std::move(document);
    } else {
      warnings_kept kept;
      documents_.set_aside(name, "load page slots", "a save file", "the slot is shown empty");
    }
  }
}

void main::release_slots() {
  for (auto& d : slot_documents) d.reset();
}

void main::choose_slot(std::int32_t i) {
  if (i < 0 || i >= static_cast<std::int32_t>(slot_documents.size())) return;
  // An empty slot has nothing to load: the load screen stays.
  if (ui_mode == ui_load && !slot_exists(i)) return;
  if (ui_mode != ui_save && ui_mode != ui_load) return;
  if (hover_countdown > 0) {
    // The chosen slot is on screen before the work starts.
    hover_countdown = 0;
    update_preview();
    system->screen_dirty = false;
    system->text_dirty = false;
    compositor_->draw_message_text(screen_text(), nullptr);
    compose_frame(nullptr, nullptr);
    invalidate_screen(true);
  }
  if (ui_mode == ui_save) {
    auto& document = slot_documents[i];
    if (document) {
      document->clear();
    } else {
      document = std::make_unique<xml>();
    }
    // A failed save keeps the slot's old file; the player is told why.
    const std::int32_t n = save_page * 10 + i + 1;
    save_error_ = 0;
    save_unmoved_ = {};
    if (!system->save_snapshot(*document) || !save_document(slot_file_name(n), *document))
      report_unsaved(slot_not_saved_text(n, save_error_, save_unmoved_, kept_file_name(save_unmoved_)));
  } else {
    system->load_snapshot(*slot_documents[i]);
  }
  if (system->read_flags_dirty) write_flag_file();
  set_ui_mode(ui_game);
}

bool main::write_system_file() {
  xml document;
  save_error_ = 0;
  save_unmoved_ = {};
  if (!system->save_profile(document) || !save_document(system_file_name(), document)) return false;
  system->profile_dirty = false;
  return true;
}

bool main::write_flag_file() {
  xml document;
  save_error_ = 0;
  save_unmoved_ = {};
  if (!system->save_read_flags(document) || !save_document(flag_file_name(), document)) return false;
  system->read_flags_dirty = false;
  return true;
}

}  // namespace vespra
