// The print agent's replies (without transaction ID), beside those every agent gives
// (pw/LineProtocol.h). A text that ends in ": " is followed by the spooler's text of the error
// (SpoolErrorText of pw/PrintAgent.h); a command's own failure reply (200 to 204, 215) by " > " and
// the failure's message.
#pragma once

namespace pw::printagent {

inline constexpr char kReplyAppendFailed[] = "200 Error appending printer data";
inline constexpr char kReplySetNameFailed[] = "201 Error setting printer name";
inline constexpr char kReplyPrintFailed[] = "202 Error printing";
inline constexpr char kReplyJobStatusFailed[] = "203 Job status error";
inline constexpr char kReplySetFileFailed[] = "204 Error setting file name";
inline constexpr char kReplyOpenPrinterFailed[] = "205 OpenPrinter() Failed: ";
inline constexpr char kReplyGetPrinterFailed[] = "206 GetPrinter() Failed: ";
inline constexpr char kReplyStartDocFailed[] = "207 StartDocPrinter() failed: ";
inline constexpr char kReplyWriteFailed[] = "209 WritePrinter() failed: ";
inline constexpr char kReplyGetJobFailed[] = "210 GetJob() failed: ";
inline constexpr char kReplySetJobFailed[] = "211 SetJob() failed: ";
inline constexpr char kReplyPausedForFile[] = "212 Can't print to file when que is paused";
inline constexpr char kReplyJobNotInQue[] = "214 Job not in print que";
inline constexpr char kReplyControlJobFailed[] = "215 Error setting job";

// What follows kReplyCommandSyntaxError and " - " (SyntaxErrorReply).
inline constexpr char kNeedJobNumber[] = "Need print job number";
// What follows kReplySetJobFailed for a job that this agent did not print.
inline constexpr char kNotOurJob[] = "Access was denied, the job was not printed by this agent";
// The job status that jobstatus gives for a job no longer queued.
inline constexpr char kNotInQue[] = "Not in que";

}  // namespace pw::printagent
