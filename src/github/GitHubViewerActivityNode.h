#pragma once

#include "platform/Json.h"

#include <QString>

#include <optional>
#include <vector>

namespace zorvane {

// The answer of the viewer-activity field for one pull request (its "pullRequest"
// object). A required field that is missing or null, a null array element or a
// wrong type fails the whole node.
struct GitHubViewerActivityNode {
  struct Count {
    qint64 totalCount = 0;
    static Count decode(const json::Value &value);
  };
  struct Review {
    QString state;
    std::optional<QString> bodyText;
    std::optional<Count> comments; // the review's inline comments

    // A non-blank summary text or at least one inline comment.
    bool isCommenting() const;
    static Review decode(const json::Value &value);
  };
  struct PageInfo {
    bool hasPreviousPage = false;
    std::optional<QString> startCursor;
    static PageInfo decode(const json::Value &value);
  };
  struct Opinion {
    std::vector<Review> nodes;
    static Opinion decode(const json::Value &value);
  };
  struct Reviews {
    std::optional<qint64> totalCount;
    std::vector<Review> nodes;
    PageInfo pageInfo;
    static Reviews decode(const json::Value &value);
  };
  struct Comment {
    struct Author {
      std::optional<QString> login;
      static Author decode(const json::Value &value);
    };
    std::optional<Author> author;

    // Written by `viewer`, logins compared without regard to case.
    bool isBy(const QString &viewer) const;
    static Comment decode(const json::Value &value);
  };
  struct Comments {
    std::vector<Comment> nodes;
    PageInfo pageInfo;
    static Comments decode(const json::Value &value);
  };

  std::optional<Count> reviewThreads;
  Opinion opinion;
  Reviews reviews;
  Comments comments;

  bool hasCommentingReview() const;
  bool hasCommentBy(const QString &viewer) const;
  // The opinion's newest state, else the newest review's state, else none.
  std::optional<QString> reviewState() const;

  static GitHubViewerActivityNode decode(const json::Value &value);
};

} // namespace zorvane
