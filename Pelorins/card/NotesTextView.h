#pragma once

#include "Pelorins/card/EditedNotes.h"
#include "Pelorins/card/EditedNotesEditor.h"
#include "PelorinsKit/model/TagNameIndex.h"
#include "PelorinsKit/notes/NotesTextViewFormatHelperDelegate.h"
#include "PelorinsKit/notes/TextDocumentTextStorage.h"
#include "Platform/widgets/ActionResponder.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QRegion>
#include <QSet>
#include <QTextEdit>
#include <QUrl>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

struct CalendarEvent;
class ChecklistButton;
class QCompleter;
class QStringListModel;
class QThreadPool;
class FilePanelPresenter;
class ListItemCellView;
class QAbstractButton;
class NotesDocumentLayout;
class NotesTextViewDelegate;
class NotesTextViewFormatHelper;
class TextAttachmentObject;

// The rich-text editor of a card's notes, embedded by the card cell (or standing alone, without
// a host cell). It styles whole lines through the notes formatter, keeps its own
// typing attributes, sends cut, copy and paste of cards to the column, and never scrolls:
// its host sizes it to its text. Its document keeps no undo of its own; in a card, the card's
// EditedNotes holds its text, takes in the rest of long notes and records every change on the
// window's undo manager.
class NotesTextView : public QTextEdit,
                      public NotesTextViewFormatHelperDelegate,
                      public EditedNotesEditor,
                      public ActionResponder
{
    Q_OBJECT

public:
    // Routed action names and the menu identifiers that validate them.
    static const QString formatAsTitleAction;
    static const QString formatAsHeaderAction;
    static const QString formatAsBodyAction;
    static const QString cutAction;
    static const QString copyAction;
    static const QString pasteAction;
    static const QString makeChecklistAction;
    static const QString addAttachmentAction;
    static const QString formatAsTitleIdentifier;
    static const QString formatAsHeaderIdentifier;
    static const QString formatAsBodyIdentifier;
    static const QString cutIdentifier;
    static const QString copyIdentifier;
    static const QString pasteIdentifier;
    static const QString makeChecklistIdentifier;
    // Undo names of the editor's own steps.
    static const QString toggleChecklistActionName;
    static const QString addAttachmentActionName;
    static const QString pasteTextActionName;
    // Pasteboard types of copied columns and cards, which a paste hands to the column.
    static const QString columnDataType;
    static const QString cardDataType;
    // Our own rich text: the dictionary form of the notes, as JSON.
    static const QString attributedStringType;
    // The vertical inset of the text; with the padding of 10 on each side of every line, an
    // editor holding some notes is exactly heightToFit() of them high.
    static constexpr int verticalInset = 5;
    static constexpr int lineFragmentPadding = 10;
    // No notes editor is lower than one line of notes as the column measures it.
    static constexpr int minimumHeight = 30;

    explicit NotesTextView(QWidget* parent = nullptr);
    ~NotesTextView() override;

    // Once, before the editor is shown.
    void setup();
    // What setup() gives the editor's document: its font, insets and no undo of its own. Notes
    // laid out away from an editor (printed ones) take the same.
    static void setUpDocument(QTextDocument& document);

    ListItemCellView* parentListItemCellView() const { return m_parentCell; }
    // In a card, lines below what the card shows are not laid out.
    void setParentListItemCellView(ListItemCellView* cell);
    NotesTextViewDelegate* notesDelegate() const { return m_notesDelegate; }
    void setNotesDelegate(NotesTextViewDelegate* delegate) { m_notesDelegate = delegate; }
    // The card's notes whose text this editor holds; none for an editor standing alone.
    void setEditedNotes(EditedNotes* notes) { m_notes = notes; }
    NotesTextViewFormatHelper* notesTextViewFormatHelper() const { return m_formatHelper.get(); }
    TextDocumentTextStorage& storage() override { return m_storage; }

    // True while the user edits the notes.
    bool isFirstResponder() const override { return m_isFirstResponder; }
    // The selection the editor had as it last lost the keyboard, before editing ended and the
    // selection was dropped: what the keyboard goes back to.
    QList<TextRange> selectionAtFocusOut() const { return m_selectionAtFocusOut; }
    void setIsFirstResponder(bool editing) { m_isFirstResponder = editing; }
    // Starts editing as a click at `point` (zoomed viewport coordinates) does once it is
    // editing: the caret goes there, or the link there is selected or opened.
    void beginEditingAt(const QPoint& point);
    // Selects the card and shows the cell's editing buttons while editing, and puts in the notes
    // below the part the cell shows (putInRestOfNotes); hides the buttons otherwise.
    void updateEditingState();
    // Editing notes of which the cell shows a part starts at once, however long they are: the
    // rest goes in after that part a piece each time the event loop is idle (EditedNotes). A key
    // that types or deletes in the lines held, and a cut or a copy of them or of all the notes,
    // need none of what is left, nor does an arrow that lets go of Select All's selection at its
    // start or its end; what needs the whole notes in the editor (another move of the caret, an
    // action, a paste) puts it in first, with putInRestOfNotes().
    bool isPuttingInRestOfNotes() const { return m_notes && m_notes->isRestGoingIn(); }
    void putInRestOfNotes();
    // What a piece of the rest costs, as the card's notes cut them.
    static constexpr int restPieceLength = EditedNotes::restPieceLength;
    static constexpr int restRunCost = EditedNotes::restRunCost;
    bool isRestRead() const { return m_notes && m_notes->isRestRead(); }
    // The whole notes as they are now, put together only once the answer is called, on any
    // thread (EditedNotes::wholeNotesLater()).
    std::function<AttributedString()> wholeNotesLater();
    // Whether the selection is Select All's while the rest is going in: it covers the rest too.
    bool selectsRestOfNotes() const { return m_selectsRest; }
    // The height the laid-out text takes, with its insets, at full size.
    int intrinsicHeight() const;
    // Whether the text held has lines starting below what the card shows, laid out: text after
    // it would never show.
    bool holdsLinesBelowShown() const override;
    // What heightToFit() gives the text this editor holds at `width`, or its first line (the text
    // before its first line feed), read off the lines laid out already. None when they cannot
    // tell: laid out at another width, or holding a picture or a link card of another size than
    // the measure gives it.
    std::optional<qreal> heightToFitLaidOut(qreal width, bool firstLineOnly) const;
    // The column's zoom: the text keeps its full-size layout, line breaks included, and is drawn
    // and hit at this scale.
    qreal scale() const { return m_scale; }
    void setScale(qreal scale);
    QSize sizeHint() const override;

    void formatSelectionAsTitle();
    void formatSelectionAsHeader();
    void formatSelectionAsBody();

    // Search highlights are drawn over the text, never stored in it.
    void setSearchHighlights(const QList<TextRange>& ranges);
    // Runs `change` with what is drawn over the text (search highlights, hashtags in their drawn
    // colour) set once, after it, however often it changed: showing a card styles its tags, finds
    // the search term and sets the background, each of which finds every hashtag shown again.
    void holdingHighlights(const std::function<void()>& change);
    // Drops every highlight, the tags' drawn colours too, until highlights are set again: notes
    // about to be replaced need none, and finding the tags of the notes going costs.
    void dropHighlights();
    QList<TextRange> searchHighlights() const { return m_searchHighlights; }
    // The opaque colour the notes are drawn on. Hashtags are then drawn in their colour made
    // readable on it, at 3:1 at least; the colour the text holds stays the tag's.
    void setTextBackground(const std::optional<QColor>& background);
    // The colour a hashtag at `position` is drawn in.
    QColor drawnTagColour(int position) const;
    // The hashtags shown drawn over in a colour readable on the card, as they are painted.
    QList<ExtraSelection> tagsDrawnOver() const;
    // Where the hashtags are drawn, in the editor's own coordinates.
    QRegion hashtagRegion() const;
    // Draws the notes, checklist boxes and attachments included, at `alpha`, except `whole` (the
    // editor's own coordinates), which stays at full strength: a done card's notes fade, its
    // hashtags do not. Drawn straight into the card, never through a picture made at each paint.
    void setFaded(qreal alpha, const QRegion& whole);
    qreal alphaValue() const { return m_alphaValue; }
    // Link attachments inside the selection are drawn highlighted.
    void updateAttachmentSelection();
    void highlightAttachmentCells(TextRange range);
    std::optional<TextRange> selectedCellRange() const { return m_selectedCellRange; }

    // Opens links the user clicks; the desktop's browser unless a test replaces it.
    void setUrlOpener(std::function<void(const QUrl&)> opener) { m_urlOpener = std::move(opener); }
    void openUrl(const QUrl& url) const;
    // The position of the link card drawn under `point` (full-size viewport coordinates).
    std::optional<int> linkAttachmentAt(const QPoint& point) const;
    // Gives typed web addresses the link attribute: in the whole text, or in these lines.
    void detectLinks();
    void detectLinks(TextRange lines);

    // Changes made by the program, never by the user: no change is reported while one runs.
    void runProgrammaticChange(const std::function<void()>& change) override;
    // Puts a card's notes in as they are, no edit of them: the names their text replaces are no
    // names an edit took from the card.
    void showNotes(const AttributedString& notes) override;
    bool inProgrammaticChange() const { return m_programmaticDepth > 0; }

    // Checklists. A checklist line carries isChecklistChecked; each has a box at its left, a
    // ChecklistButton in a card and a PrintableCheckButton without one.
    void makeChecklist();
    QList<QAbstractButton*> checkButtons() const { return m_checkButtons; }
    // The checklist lines of a document of notes, each with its line break, and their states,
    // from the line at `from` down; those starting before `end` only.
    static QList<std::pair<TextRange, bool>> checklistLines(
        const QTextDocument& document, int end = std::numeric_limits<int>::max(), int from = 0);
    // Where the box of the checklist line at `linePosition` goes, in a laid-out document at that
    // zoom.
    static QRect checkBoxFrame(const QTextDocument& document, int linePosition, qreal scale);
    void removeCheckButtons();
    // Ticks or reopens the line of the box, as one "Toggle Checklist" step.
    void checkUncheckLine(ChecklistButton* button);

    // Attachments. The file panel is the desktop's unless a test replaces it.
    void setFilePanelPresenter(FilePanelPresenter* presenter) { m_filePanels = presenter; }
    void addAttachment();
    // A copy of the picture in a new picture folder, inserted on a line of its own; false, with
    // nothing made, when the picture cannot be read or copied.
    bool insertImageAttachment(const QString& path);
    void insertLinkAttachment(
        const QString& title, const QString& body, const QUrl& url, const QVariantMap& calendarData);
    // A link card for the event: its title ("Event" without one), its relative start date, and
    // its calendar; nothing when no link can name the event.
    void insertCalendarEventLink(const CalendarEvent& event);
    void removeStylesFromAttachmentLines();
    // The calendar data of every link that is no calendar event.
    static QVariantMap emptyCalendarData();

    // Hash tags. The card's tags follow the hash tags of the text: a name the board lacks
    // becomes a board tag, a tag whose last hashtag an edit takes away leaves the card, and the
    // board when no card carries or writes it any more. A tag the card carries without a hashtag
    // (given with the archive it came in, or on another board) stays with it.
    void updateCardTags();
    // The same after a change of these lines only, whole lines of the text as it is now.
    void updateCardTags(TextRange lines);
    // Characters of the notes the last bringing of the card's tags in line read on this thread.
    int charactersReadForTags() const { return m_charactersReadForTags; }
    // Whether the tag names of the whole notes are read, ahead of the first change, for it.
    bool tagNamesReadAhead() const
    {
        return m_tagNamesRead.isValid() && m_tagNamesRead.isFinished() && !m_tagNamesStale;
    }
    // The caret ends a "#" and the word characters after it.
    bool isTypingHashTag() const;
    // The text between the last "#" before the caret and the caret; none without a "#".
    std::optional<QString> partialHashTag() const;
    // Offers the host cell's completions of the hash tag being typed in a list under the caret;
    // hides the list when there are none.
    void complete();
    void hideCompletions();
    QCompleter* completer() const { return m_completer; }
    // Puts `word` in place of `range`, the partial word; a range that would replace the hash sign
    // at the very start of the text inserts after it.
    void insertCompletion(const QString& word, TextRange range, bool isFinal);

    // Developer actions of the Debug menu: each prints the state of the text to the console.
    static const QStringList debugActions;
    void showCurrentTypingAttributes();
    void getAllAttributesInSelection();
    void replaceLinksWithAttachment();
    void testCustomAttachment();
    void testImageAttachment();
    void testWriteOutImage();
    void testFindAllChecklists();
    void testFindAllAttachments();
    void printTagsInCurrentCard();
    void testIdentifyTags();

    // The attributes of the text at the caret, as typing there would use them: with a selection,
    // those of its first character.
    QVariantMap attributesAtCaret() const;
    // Puts the caret where a change of the notes the program made leaves it (undo, redo): moved by
    // no one, with the typing attributes of the text there.
    void placeCaretAfterChange(int position);
    // Types next with the attributes of this text, as at a caret after it.
    void takeTypingAttributesOf(const QVariantMap& attributes);

    // NotesTextViewFormatHelperDelegate
    NoteTextStorage* textStorage() const override;
    QString string() const override;
    // The editor's changes are recorded by its host, around each step, so the formatter records
    // none of its own.
    UndoManager* undoManager() const override { return nullptr; }
    QList<TextRange> selectedRanges() const override;
    void setSelectedRanges(const QList<TextRange>& ranges) override;
    QVariantMap typingAttributes() const override { return m_typingAttributes; }
    void setTypingAttributes(const QVariantMap& attributes) override;
    void styleTags() override;
    // The hash tags of these lines only.
    void styleTags(TextRange lines) override;
    // The styles of the hash tags of these lines of a document of notes, with the colours of the
    // board's tags by name.
    static QList<std::pair<TextRange, QVariantMap>> hashtagStyles(
        const QTextDocument& document, TextRange lines, const QHash<QString, int>& tagColours);
    // The lines the user changed since the last call, whole, in the text as it is now; none
    // when the user changed nothing.
    std::optional<TextRange> changedLines() const;
    std::optional<TextRange> takeChangedLines();
    // Whether any character changed since the last call, by the user or the program; a change of
    // attributes only is none.
    bool takeTextChanged() { return std::exchange(m_textChanged, false); }
    void updateCellHeight() override;
    void layoutCheckButtons() override;
    // After the user changed the text: attachments onto lines of their own, check boxes placed,
    // links, the card's tags and their styles following the lines changed, completions offered.
    void tidyUserChange();

    // EditedNotesEditor
    void notesLeaving() override;
    // The board's tag colours by name.
    QHash<QString, int> tagColours() const override;
    void insertPieceOfRest(const AttributedString& piece) override;
    void restRead() override;
    void restIn() override;
    void restDropped() override;

    // ActionResponder
    bool respondsTo(const QString& action) const override;
    void perform(const QString& action, QObject* sender) override;
    bool validate(const QString& action, QAction* item) const override;

signals:
    // The user changed the text: typing, input methods, cutting, pasting or dropping.
    void textChangedByUser();
    // The caret or selection moved; `oldPosition` is where the caret stood before, `byTyping`
    // whether an edit moved it.
    void selectionMoved(int oldPosition, bool byTyping);
    // The editor lost the keyboard focus after editing.
    void editingEnded();

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Whether the keyboard, gone to `now`, is only lent: to the menu bar, a menu, a popover or
    // another window, each of which gives it back to this editor, caret and selection as they
    // were, as it closes. Editing goes on meanwhile.
    bool isLentTo(const QWidget* now) const;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    bool leavesPressToColumn(const QMouseEvent* event) const;
    void readRestBeforeChange();
    // Keys that change only the text held, before its end, need none of the rest.
    bool keyNeedsRestOfNotes(const QKeyEvent* event) const;
    static bool changesSelectedText(const QKeyEvent* event);
    // Whether the selection ends in the lines held whole, short of the end of the text held.
    bool selectionInLinesHeld() const;
    // Select All selects the text held and, without putting it in, the rest.
    void selectAllOfNotes();
    // What replaces or deletes Select All's selection replaces the rest too: it is dropped.
    void takeSelectedRestOfNotesAway();
    // A key that drops Select All's selection for a caret at its start or at its end (Left, Right,
    // Ctrl+Home, Ctrl+End) needs none of the rest: answers whether `event` was one, and was done.
    bool dropSelectionOfRestOfNotes(const QKeyEvent* event);
    // Cut or copy of a selection of all the notes, the rest included.
    void copyWholeNotes(bool cut);
    // The typing attributes follow the caret, or the selection's start, whenever the user moves it.
    void followCaret();
    void takeTypingAttributesAtCaret();
    void format(const QVariantMap& attributes);
    // A style given to many lines of a card's notes (all of long ones selected): worked out on a
    // copy of the whole notes, the rest not yet in included, and put in as undo puts notes back,
    // their first lines at once and the rest at idle turns, one step named "Style Change".
    // Restyling the document line by line held the window for a second and more. False, with
    // nothing done, for a few lines: restyled in place.
    bool formatManyLines(const QVariantMap& attributes, bool checklistCommand);
    // Lines of more than this many characters in all, or more than formattedInPlaceLines of them,
    // are styled on a copy.
    static constexpr int formattedInPlaceLength = 16 * 1024;
    static constexpr int formattedInPlaceLines = 512;
    // After a style: the lines the card showed before it, once the notes hold them; then, when the
    // lines shown end above the card's foot (a style made them lower), the lines above come down.
    void showLinesAfterFormat();
    void takeUpRoomBelowEnd();
    void insertNewline(QKeyEvent* event);
    // Runs the base handling of a typed key or input-method event with the typing attributes.
    void typeWithTypingAttributes(const std::function<void()>& type, bool newline = false);
    void applyTypingLineAttributesToEmptyBlock();
    // The colours hashtags shown are drawn in.
    void applyExtraSelections();
    // The hashtags of the lines shown drawn in a colour readable on the card, with that colour.
    QList<std::pair<TextRange, QColor>> tagSelections(TextRange shown) const;
    // The tags drawn over follow a change of the text as a cursor on them would.
    void followTagsDrawnOver(int from, int removed, int added);
    // Repaints the lines of the tags drawn over that `now` changes, and keeps `now`.
    void setTagsDrawnOver(const QList<std::pair<TextRange, QColor>>& now);
    // Styles the hash tags of these lines, leaving the colours they are drawn in as they were.
    void styleTagsOf(TextRange lines);
    // Styles the hashtags of a piece of the rest going in at the start of a line, as the document
    // styles them on the lines it will make.
    void styleLinesOfPiece(AttributedString& piece) const;
    // The colour a hashtag holding `held` is drawn in.
    QColor drawnTagColourOf(const QColor& held) const;
    void routeToColumn(const QString& action, QObject* sender);
    // The note styles of the lines the selection touches, a line starting at its end included, in
    // the order first met.
    QStringList selectedLineStyles() const;
    void reportUserChange();
    // Draws and shows the selection as it changed.
    void followSelection();
    void followChange(int from, int removed, int added);
    // Reads the tag names of the whole notes on a thread, when editing begins with them all in.
    void readTagNamesAhead();
    // The names of the whole notes after the first change of these lines, from those read ahead;
    // none when they are not read or the text changed elsewhere since.
    std::optional<QStringList> namesReadAhead(TextRange lines);
    TextAttachmentObject* attachmentObject() const;
    // The same in the editor's notes.
    QList<std::pair<TextRange, bool>> checklistLines(int end = std::numeric_limits<int>::max(), int from = 0) const;
    // How far down the notes show: as far as a card measures them, or all of them in print.
    qreal shownHeight() const;
    // The length of the lines that start within the shown height.
    int shownLength() const;
    void hideLinesBelowShown(int from, int added);
    // Shows as many of the first lines as reach past the shown height.
    void showEnoughLines() const;
    // The bottom of the lowest line shown whole, in document coordinates (the top inset
    // included), of the first `blocks` lines laid out; the top inset without any.
    qreal shownLinesBottom(int blocks = std::numeric_limits<int>::max()) const;
    // The text of the lines shown, from the first one laid out.
    TextRange shownRange() const;
    // While the notes of a card are edited, the lines laid out follow the caret: the card keeps
    // its height and its text scrolls inside it, a window of lines around the caret laid out, and
    // the column scrolls to show the caret.
    void keepCaretShown();
    // Whether the line of `cursor` is laid out and shown whole.
    bool lineShown(const QTextCursor& cursor) const;
    // Lays the lines out around `cursor`'s line: at the top when it is above those shown, at the
    // foot otherwise.
    void layOutLinesAround(const QTextCursor& cursor);
    // Lays the lines out from this one on, shown from its line `line`; the card keeps the height
    // its first lines give it.
    void layOutLinesFrom(int block, int line = 0);
    // Whether the lines shown are others than the first ones.
    bool linesScrolled() const;
    // Whether the lines shown are others than the first ones, and end with the text above the
    // card's foot by more than a line.
    bool showsRoomBelowEnd() const;
    void showCaretInColumn();
    // Page Up and Page Down: the caret moves by the height of the card the column shows, the
    // lines laid out following it.
    void moveCaretByPage(bool down, bool select);
    TextRange lineRange(int position) const;
    void insertAttachment(const AttributedString& attachment);
    // Runs a change of the notes as one step named `name` (in a card) or as a program change.
    void runStep(const QString& name, const std::function<void()>& change);
    bool insertMail(const QList<std::pair<QString, QByteArray>>& messages);
    void insertFileOrLink(const QUrl& url);
    void pasteAttributedString(const AttributedString& pasted);
    void pastePlainText(QString text);
    // Styles the hashtags of text about to go in, each as on a line of the note style name
    // `lineStyleAt` gives for its position, making the board's tags that the card will take for
    // them first when `makeTags`; answers the names of those within `names`, a range of the text,
    // in text order.
    QStringList styleHashtags(AttributedString& text, const std::function<QVariant(int position)>& lineStyleAt,
        TextRange names, bool makeTags);
    // The whole lines of the text a paste put in with their hashtags styled, and their tag names:
    // the change it reports need not read them again. Meant while the text is as long as then.
    struct LinesStyledAsPut
    {
        TextRange lines;
        QStringList names;
        int length = 0;
        // The board's tag colours they were styled with.
        QHash<QString, int> colours;
    };
    std::optional<LinesStyledAsPut> linesStyledAsPut() const;
    // A pointer event at the zoom mapped to the full-size text.
    QMouseEvent unzoomed(const QMouseEvent* event) const;
    // The document drawn as the editor draws it, at the zoom and the fade.
    void paintScaledOrFaded(QPaintEvent* event);
    void paintPartsApart(QPaintEvent* event);
    void drawDocument(QPainter& painter, const QRectF& area);
    // The lines painted within `area` (viewport coordinates) keep their shaped glyphs; in a card,
    // the lines changed that it shows keep them as they are laid out.
    void keepShapesOfChangedLines(int from, int added);
    void keepShapesOfLinesIn(const QRect& area) const;

    QPointer<ListItemCellView> m_parentCell;
    NotesTextViewDelegate* m_notesDelegate = nullptr;
    NotesDocumentLayout* m_layout;
    TextDocumentTextStorage m_storage;
    std::unique_ptr<NotesTextViewFormatHelper> m_formatHelper;
    bool m_isFirstResponder = false;
    QList<QAbstractButton*> m_checkButtons;
    FilePanelPresenter* m_filePanels = nullptr;
    QList<TextRange> m_searchHighlights;
    std::optional<QColor> m_textBackground;
    // While highlights are held: whether they changed meanwhile.
    bool m_holdingHighlights = false;
    bool m_highlightsChanged = false;
    // The colour each held tag colour is drawn in on that background, by its RGBA: finding one
    // takes a dozen contrast ratios, and every tag shown of the same colour asked again.
    mutable QHash<quint64, QColor> m_drawnTagColours;
    // Those of the lines shown as last read, until the text or the background changes: a search's
    // keystroke changes the highlights alone, on every card shown.
    std::optional<std::pair<TextRange, QList<std::pair<TextRange, QColor>>>> m_tagSelections;
    // The tags drawn over now. Held as ranges, not as the editor's extra selections: each of those
    // holds a cursor, and the document moves every cursor it has at every insertion, which made a
    // third of putting long notes in on a coloured card.
    mutable QList<std::pair<TextRange, QColor>> m_tagsDrawnOver;
    // Whether a change went over them since: they are found again when drawn.
    mutable bool m_tagsDrawnOverStale = false;
    std::optional<TextRange> m_selectedCellRange;
    // The selection as last drawn.
    TextRange m_drawnSelection;
    QVariantMap m_typingAttributes;
    std::function<void(const QUrl&)> m_urlOpener;
    mutable int m_programmaticDepth = 0;
    std::optional<TextRange> m_changed;
    // The hashtag names of the lines changed since the card's tags were last brought in line, as
    // those lines were before: the only names a change can have taken away.
    QSet<QString> m_namesChangedAway;
    // While notes are put in whole (showNotes()), which takes away no tag's name.
    bool m_showingNotes = false;
    bool m_textChanged = false;
    bool m_cardTagsFollowText = false;
    // The text changed before the rest of the notes was read: the card's tags follow the whole
    // notes once it is.
    bool m_cardTagsAwaitRest = false;
    // The tag names of the whole notes, read on a thread once editing begins with them all in:
    // the first change then reads only its own lines. Stale once the text changes outside them.
    QFuture<TagNameIndex> m_tagNamesRead;
    bool m_tagNamesStale = false;
    int m_charactersReadForTags = 0;
    // Lines from this one on are hidden from the layout: far below what a card shows.
    mutable int m_shownBlocks = 256;
    // While the lines laid out start below the first: the bottom of the lines the card showed from
    // the top, which it keeps as its height, and what heightToFit() gives the notes, read off them
    // (none once text above the lines laid out changed), and the length of the text they showed.
    std::optional<qreal> m_linesBottomAtTop;
    std::optional<qreal> m_measuredAtTop;
    int m_shownLengthAtTop = 0;
    bool m_showingCaretInColumn = false;
    int m_blockCount = 1;
    int m_lastCaret = 0;
    // While a typed key is handled: changes are reported once it is done, and the caret moves
    // by typing.
    bool m_typing = false;
    bool m_changedWhileTyping = false;
    bool m_userChangePending = false;
    QPoint m_pressPosition;
    qreal m_scale = 1.0;
    qreal m_alphaValue = 1.0;
    QRegion m_unfaded;
    QMetaObject::Connection m_keyboardLanded;
    QList<TextRange> m_selectionAtFocusOut;
    QCompleter* m_completer = nullptr;
    QStringListModel* m_completions = nullptr;
    TextRange m_completionRange;
    // While the rest goes in: whether the selection is Select All's, which covers the rest too,
    // and whether a piece of it is going in (the caret and the selection stay where they are).
    bool m_selectsRest = false;
    bool m_puttingInPiece = false;
    // Whether the user put the caret at the end of the notes while the rest goes in: it stays at
    // the end of the text as the pieces go in, and the column shows it once all of them are in.
    bool m_caretAtEndOfRest = false;
    std::optional<LinesStyledAsPut> m_linesStyledAsPut;
    // The first line laid out before a style put the notes in anew (its block and line), until
    // the notes hold it.
    std::optional<std::pair<int, int>> m_linesBeforeFormat;
    QPointer<EditedNotes> m_notes;
    // The thread of the editor's own that reads the tag names ahead.
    std::unique_ptr<QThreadPool> m_tagNamesThread;
};
