#pragma once
// What the bridge's web-process extension and the UI process say to each other. Shared by
// both sides; nothing else may include the extension's code.
//
// A page's window.ipc.postMessage(text) becomes a user message named kPostMessage with the
// parameters (s document_url, s text): the URL is the posting frame's document as the web
// process knows it, never a value the page supplies. The reply, when there is one, carries
// one string: a script for the calling document, which the extension runs only if that
// document is still the frame's current one.
namespace wick::bridge::web_process {

inline constexpr char kPostMessage[] = "wick-ipc-post-message";
inline constexpr char kPostMessageSignature[] = "(ss)";
inline constexpr char kAnswer[] = "wick-ipc-answer";

// The extension's file name in the web-extension directory the bridge gives the engine.
inline constexpr char kExtensionFile[] = "libwick_web_process.so";

}  // namespace wick::bridge::web_process
