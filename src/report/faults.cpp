/*
 * Turns a read fault into the two halves of a message: a label chosen by the stage and a text
 * chosen by the cause, with the platform's own wording for a read error.
 */
#include "report/faults.h"

#include "platform/platform.h"

namespace bckinfo::report {

std::string_view faultLabel(const saveset::ReadFault& fault) {
  switch (fault.stage) {
    case saveset::ReadStage::BlockHeader: return "bbh";
    case saveset::ReadStage::RecordHeader: return "brh";
    case saveset::ReadStage::RecordData: return "bsa";
  }
  // Reached by a stage outside the cases above, which shares the label of record data.
  return "bsa";
}

std::string_view faultText(const saveset::ReadFault& fault) {
  switch (fault.cause) {
    case saveset::ReadFault::Cause::EndOfFile: return "unexpected end of file";
    case saveset::ReadFault::Cause::NoData: return "record has no data";
    case saveset::ReadFault::Cause::ReadError: return platform::errorText(fault.error);
  }
  return "unexpected end of file";
}

}  // namespace bckinfo::report
