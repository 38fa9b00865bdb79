#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/scene_list.h"

namespace formats {

// The scene list in the forms that editing tools and FFmpeg read as they
// are, made from the same rows as the CSV and JSON lists. Each throws
// std::invalid_argument, saying what is missing, for rows without times or
// a source without a frame rate.

// What the lists say of the video the scenes are cut from.
struct CutSource {
    std::string title;       // the EDL's title: the input's name
    std::string clip_name;   // the video's file name, as editors know the clip
    std::string path;        // where the video is, for FFmpeg to open it
    double frame_rate = 0;   // the video's average rate, frames a second
    double stream_start = 0; // when its video stream starts in the file's own clock, seconds
    std::uint64_t first_timecode = 0; // the frame count its first frame's timecode stands for
};

// Whether timecodes at `rate` are drop-frame: at 29.97 and 59.94 (within
// 0.01 of 30000/1001 and 60000/1001).
bool isDropFrameRate(double rate);

// The whole frames a second a timecode at `rate` counts: the rate rounded
// (24 at 23.976, 30 at 29.97), at least 1.
int timecodeRate(double rate);

// Frame `frame` (0 = the first) as an SMPTE timecode of `rate`:
// HH:MM:SS:FF, or HH:MM:SS;FF drop-frame (see isDropFrameRate), where the
// labels of frames 0 and 1 (0 to 3 at 59.94) of every minute but each tenth
// are skipped. The hours go on past 23 rather than wrap.
std::string smpteTimecode(std::uint64_t frame, double rate);

// The frame count a timecode label stands for at `rate` (the inverse of
// smpteTimecode; ':', ';', '.' or ',' before the frames), or nothing for a
// label that is malformed, out of range or, drop-frame, one that is skipped.
std::optional<std::uint64_t> timecodeFrame(const std::string& label, double rate);

// The frames a timecode of `rate` counts from 00:00:00:00 to `hours`:00:00:00.
std::uint64_t framesInHours(unsigned hours, double rate);

// A CMX 3600 edit decision list: one cut event per scene, the source in
// and out timecodes counting the video's frames from its first timecode (the
// out timecode is the frame after the scene's last), the record timecodes laying
// the scenes end to end from 01:00:00:00. Each event names the clip in a
// "* FROM CLIP NAME:" line, its path in "* SOURCE FILE:", and the scene and
// its class in comments.
std::string editDecisionList(const std::vector<SceneListRow>& rows, const CutSource& source);

// A script for FFmpeg's concat demuxer: the video once per scene, from its
// in point for its duration (the last to the end of the file), each under a
// comment naming the scene, its class and frames; and, in a comment line
// "# segment_times T1,T2,...", the times the scenes after the first begin,
// for FFmpeg's segment muxer. The out points lie a second past the scenes'
// ends, so that the demuxer reads every frame of a scene; the frames it
// reads beyond the duration, or before the in point (from the keyframe
// before it), are left out by FFmpeg's select=concatdec_select.
std::string concatList(const std::vector<SceneListRow>& rows, const CutSource& source);

// FFmpeg's metadata file (FFMETADATA1) with one chapter per scene, titled
// "Class N" ("No class" for scene 0), from 0 for the scene that begins with
// the video. It holds no global tags.
std::string chapterList(const std::vector<SceneListRow>& rows);

// `path` in single quotes as the concat script reads a file name, a quote
// in it written as '\''. Throws std::invalid_argument for a line break in
// it, which the script cannot hold.
std::string concatQuoted(const std::string& path);

// `value` with '=', ';', '#', '\' and line breaks escaped by a backslash, as
// a value in FFmpeg's metadata file is written.
std::string metadataEscaped(const std::string& value);

} // namespace formats
